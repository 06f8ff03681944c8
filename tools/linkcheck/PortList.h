#pragma once
// "orvik-linkcheck ports": the serial ports this system has, as the
// program's settings window lists them (link/SystemPorts.h), with what the
// system knows of each, and whether this user can open it, and if not, why.
//
// Each port is opened the way the program opens it (read and write, no
// controlling terminal, non-blocking) and closed again at once; its line
// settings are read at most, never written, and it is not left exclusive.
// Opening and closing a real port does move its modem lines, as any open
// does.

#include <string>
#include <vector>

namespace orvik::linkcheck {

// The findings for one port, after the device name: the state and its
// details, each one field of the printed line.
//   absent                                 no such device (or a link to nothing)
//   free                                   this user can open it, and it is a terminal
//   not-serial                             this user can open it, but it is no terminal
//   busy  exclusive | locked               another program holds it: its exclusive
//                                          open refused ours, or it holds the lock
//   denied  not-in-group  GROUP  USER      the device's group may use it, USER is not in it
//   denied  not-in-this-login  GROUP  USER USER belongs to GROUP, but this login began
//                                          before that: log in again
//   denied  no-group-permission  GROUP  MODE  the group may not read and write the
//                                          device, so joining it would not help
//   denied  owner-permission  USER  MODE   USER owns the device and the owner may not
//                                          read and write it
//   denied  unreachable  MESSAGE           a folder on the way to the device is closed
//   denied  unexplained  MODE              the permission bits allow it: an access
//                                          control list or a security module refuses
//   error  CODE  MESSAGE                   the open failed otherwise (errno, or the
//                                          Windows error code)
// On Windows the open is the program's CreateFileA of \\.\COM<n>: a port that
// is missing is absent, one that is refused is busy (Windows says the same
// for a port another program holds), any other error is reported as such.
std::vector<std::string> ExamineDevice(const std::string& device);

// Prints "port<TAB>NAME<TAB>DESCRIPTION<TAB>DEVICE<TAB>findings..." for each
// port of the system's list ("-" for a port the system tells nothing of).
// With `sources` (Windows only) it prints first what each source of that
// list reported:
//   setupapi<TAB>NAME<TAB>FRIENDLY-NAME
//   dosdevice<TAB>NAME<TAB>TARGET        (what QueryDosDevice says it is)
//   serialcomm<TAB>NAME
//   winelink<TAB>NAME                    (under wine: a COM link of dosdevices)
int RunPorts(bool sources);

}  // namespace orvik::linkcheck
