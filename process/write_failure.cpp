#include "process/write_failure.hpp"

#include <array>
#include <cerrno>

#include "process/write_failure_internal.hpp"

namespace process {
namespace {

struct KnownFailure {
  int number;
  std::string_view name;
  std::string_view words;
};

// What a write, a gathering write or the wait for room can answer, in the words of Linux's C
// library, which the other systems' answers are mapped onto. Only numbers that the C++ library
// defines everywhere are held, so the one table builds on every system.
constexpr std::array kKnownFailures = {
    KnownFailure{EPIPE, "EPIPE", "Broken pipe"},
    KnownFailure{ENOSPC, "ENOSPC", "No space left on device"},
    KnownFailure{EIO, "EIO", "Input/output error"},
    KnownFailure{EBADF, "EBADF", "Bad file descriptor"},
    KnownFailure{EAGAIN, "EAGAIN", "Resource temporarily unavailable"},
    KnownFailure{EINTR, "EINTR", "Interrupted system call"},
    KnownFailure{EINVAL, "EINVAL", "Invalid argument"},
    KnownFailure{EFAULT, "EFAULT", "Bad address"},
    KnownFailure{EFBIG, "EFBIG", "File too large"},
    KnownFailure{EPERM, "EPERM", "Operation not permitted"},
    KnownFailure{EACCES, "EACCES", "Permission denied"},
    KnownFailure{EROFS, "EROFS", "Read-only file system"},
    KnownFailure{ENOMEM, "ENOMEM", "Cannot allocate memory"},
    KnownFailure{ENXIO, "ENXIO", "No such device or address"},
    KnownFailure{ENODEV, "ENODEV", "No such device"},
    KnownFailure{EOVERFLOW, "EOVERFLOW", "Value too large for defined data type"},
    KnownFailure{ENOLINK, "ENOLINK", "Link has been severed"},
    KnownFailure{EDESTADDRREQ, "EDESTADDRREQ", "Destination address required"},
    KnownFailure{ECONNRESET, "ECONNRESET", "Connection reset by peer"},
    KnownFailure{ECONNABORTED, "ECONNABORTED", "Software caused connection abort"},
    KnownFailure{ECONNREFUSED, "ECONNREFUSED", "Connection refused"},
    KnownFailure{ENOTCONN, "ENOTCONN", "Transport endpoint is not connected"},
    KnownFailure{ENOTSOCK, "ENOTSOCK", "Socket operation on non-socket"},
    KnownFailure{ENOBUFS, "ENOBUFS", "No buffer space available"},
    KnownFailure{EMSGSIZE, "EMSGSIZE", "Message too long"},
    KnownFailure{EOPNOTSUPP, "EOPNOTSUPP", "Operation not supported"},
    KnownFailure{ETIMEDOUT, "ETIMEDOUT", "Connection timed out"},
    KnownFailure{ENETDOWN, "ENETDOWN", "Network is down"},
    KnownFailure{ENETUNREACH, "ENETUNREACH", "Network is unreachable"},
    KnownFailure{EHOSTUNREACH, "EHOSTUNREACH", "No route to host"},
};

const KnownFailure* find(int errorNumber) {
  for (const KnownFailure& known : kKnownFailures) {
    if (known.number == errorNumber) {
      return &known;
    }
  }
  return nullptr;
}

}  // namespace

std::string describeWriteFailure(int errorNumber) {
  if (const KnownFailure* known = find(errorNumber)) {
    return std::string(known->words);
  }
  return unlistedWriteFailure(errorNumber);
}

std::string_view writeFailureName(int errorNumber) {
  const KnownFailure* known = find(errorNumber);
  return known != nullptr ? known->name : std::string_view{};
}

}  // namespace process
