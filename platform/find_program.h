// Finding the running program from a client (vexor-ctl, vexor-send) whatever
// the client's environment: the program that owns the client's data folder
// (user_folders.h) is found through a note it leaves there, so a client
// without the program's XDG_RUNTIME_DIR (cron, sudo -u, ssh) reaches it all
// the same; without such a note, the one in the client's own run-time folder.
//
// The note "vexor.where" holds the program's run-time folder (an absolute
// path) on its first line and its process id on its second, each ended by
// LF. The program writes it atomically (0600) once its control socket
// listens and removes it when that closes, while it holds the data folder's
// lock (instance_lock.h), so no other program writes it meanwhile. A client
// trusts a note only when it is a file of this user's, not a link; the
// folder it names must be this user's, 0700 and no link, and whoever
// listens there must be this user's process of that id. A note left by a
// killed program is passed over, even when another program of another data
// folder listens in the folder it names now.
//
// Any thread; nothing here keeps state.
#pragma once

#include <cstddef>

inline constexpr char kProgramNoteName[] = "vexor.where";

// For the program: notes this process and its run-time folder in
// dataFolder (with or without its trailing "/"). 1, or 0 with PlatLastError
// set.
int ProgramNoteWrite(const char* dataFolder);
// Removes the note (nothing when there is none).
void ProgramNoteRemove(const char* dataFolder);

// Connects to the socket name (feed_socket.h) of the program that owns
// this process's data folder, else of the one in this process's run-time
// folder. The fd, or -1 with PlatLastError set as by FeedConnectTo. folder
// gets the run-time folder tried last, for messages ("" when it does not fit).
int ProgramConnect(const char* name, char* folder, size_t size);
