/*
 * Closes the held descriptor before taking the new one; negative means none.
 */
#include "platform/urlloading/detail/PosixError.h"

#include <unistd.h>

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}
