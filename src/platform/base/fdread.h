#pragma once

#include <QByteArray>

namespace platform {

// Reads an open descriptor to its end into out (replacing what it held),
// retrying interrupted reads. Returns 0, or the errno of the failed read.
int ReadToEnd(int fd, QByteArray& out);

}  // namespace platform
