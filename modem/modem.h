// Modem control: finding the modem at start-up, initialising it, sending
// single commands, re-initialising, closing the link. Everything runs on the
// UI thread and speaks the Hayes text protocol: a command is its text and CR;
// a confirmed command waits for a reply line that begins with "OK", passing
// over echo lines that begin with "AT". Replies arrive through the line queue.
//
// writeEvent and readEvent are made by createDllResources and released by
// freeDllResources only after CloseSerialPort has joined the receive thread,
// on every path (Modem_Close, and Modem_Open's failure exits, which close a
// port still open before releasing them).
#pragma once

#include <cstdint>

struct AppContext;

// 0 modem found and initialised; 1 system error; 3 no modem found.
uint16_t Modem_Open(AppContext* app, int portSetting);
int Modem_Close(AppContext* app);
int ModemReinit(AppContext* app);
int TestSerialDevice(AppContext* app);
int ModemCmdRsp(AppContext* app, const char* command);
int ModemCommand(AppContext* app, const char* command);
uint16_t createDllResources(AppContext* app);
void freeDllResources(AppContext* app);
