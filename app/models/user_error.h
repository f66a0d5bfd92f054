#pragma once

#include <QString>

#include <exception>
#include <string>

namespace veltvpn {

// An error whose text is ready to be shown to the user unchanged.
class UserError : public std::exception {
public:
    explicit UserError(QString message) : _message(std::move(message)), _utf8(_message.toStdString()) {}
    const QString& message() const { return _message; }
    const char* what() const noexcept override { return _utf8.c_str(); }

private:
    QString _message;
    std::string _utf8;
};

// The text of any caught error: a UserError's message, else what() of a std::exception.
QString errorText(const std::exception_ptr& error);

}  // namespace veltvpn
