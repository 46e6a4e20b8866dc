// Exceptions of the whole program.
//
// Every failure travels as an exception that carries the program's own message
// text, ready to be shown to the user; the windows catch them at their boundary
// and show the text in a message box, the command-line tool prints it on
// standard error.  The class tells the kind of failure (a stream that could not
// be read, a file that could not be opened, ...) for callers that care.
#pragma once

#include <QString>

#include <exception>
#include <string>

namespace vm {

class Exception : public std::exception {
public:
    explicit Exception(const QString& message)
        : message_(message), utf8_(message.toUtf8().toStdString()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

// Failures of stream operations: reading, writing, seeking.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// A file could not be opened for reading or created for writing.
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// zlib reported an error while compressing or inflating.
class EZLibError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

} // namespace vm
