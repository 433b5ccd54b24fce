#include "krv_core/os/posix/errno_status.h"

#include <cerrno>
#include <cstring>

namespace krv::os::posix {

namespace {

Err err_of(int err) {
    switch (err) {
        case 0:
            return Err::other;  // a failure without a cause is still a failure
        case ENOENT:
        case ENOTDIR:
        case ESRCH:
            return Err::not_found;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return Err::access_denied;
        case EBUSY:
        case ETXTBSY:  // a running program's file
            return Err::sharing_violation;
        case EEXIST:
            return Err::already_exists;
        case ENOTEMPTY:
            return Err::not_empty;
        case ENOSPC:
        case EDQUOT:
            return Err::no_space;
        default:
            return Err::other;
    }
}

}  // namespace

Status errno_status(int err) {
    return Status::failure(err_of(err), std::strerror(err));
}

}  // namespace krv::os::posix
