// The platform's last-error code: errno on POSIX. Every platform call that
// fails records its code here (per thread), and the messages of the core quote
// it as "return code %u" / "rc = %u".
#pragma once

unsigned PlatLastError();
void PlatSetLastError(unsigned code);
