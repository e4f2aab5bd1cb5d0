// The framework's error classes.
//
// Every error the library raises is a qvx::Exception, itself a
// std::runtime_error, so a host can catch the whole family at once or one
// kind by its framework name.
#pragma once

#include <stdexcept>
#include <string>

namespace qvx {

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& Msg) : std::runtime_error(Msg) {}
};

// A value of one kind could not be turned into another (a code value that is
// no number, an assignment between unrelated classes).
class EConvertError : public Exception {
  using Exception::Exception;
};

// Streams and the binary filer.
class EStreamError : public Exception {
  using Exception::Exception;
};
class EReadError : public EStreamError {
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
  using EStreamError::EStreamError;
};

// A failing console or file operation of the operating system.
class EInOutError : public Exception {
  using Exception::Exception;
};

// An index outside a list.
class EListError : public Exception {
  using Exception::Exception;
};

}  // namespace qvx
