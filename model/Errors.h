// Error types raised by the core.
//
// Every error carries its user-facing message exactly; where a window shows the
// error's class name next to the message ("EConvertError error raised, with
// message : ..."), ClassName() gives that name.
#pragma once

#include <stdexcept>
#include <string>

namespace veldo {

// A plain error with a fixed message ("Not a valid MAT file!", ...).
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    virtual const char* ClassName() const noexcept { return "Exception"; }
};

// Text that should have been a number (a texture script's TEXTURES value, ...).
class EConvertError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EConvertError"; }
};

// Reading or writing a file failed part way (short file, full disk, ...).
class EInOutError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EInOutError"; }
};

// A file could not be opened for reading.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EFOpenError"; }
};

// A file could not be created for writing.
class EFCreateError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EFCreateError"; }
};

// The message a file that ends before the data its headers announce gives.
inline constexpr const char* kReadBeyondEnd = "Read beyond end of file";

} // namespace veldo
