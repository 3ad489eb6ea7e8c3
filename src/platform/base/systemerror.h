#pragma once

#include <QString>

namespace platform {

// The reason for a failed system call, in German, for messages to the user.
// The system's own texts depend on installed locales, which a workstation
// may lack, so the reasons the program can meet are translated here.
QString SystemErrorText(int error);

}  // namespace platform
