// The root object class and the exception family of the whole system.
// System errors the user can act on belong to EMxException and its descendants; the
// other classes stand for library and platform failures (stream, list, conversion).
#pragma once

#include <exception>
#include <string>

namespace sorbelin {

// Root of every polymorphic object of the system; lets string lists carry objects
// and lets messages name the class of a sender.
class TObject {
 public:
  virtual ~TObject() = default;
  virtual const char* ClassName() const { return "TObject"; }
};

// Base of every exception the system raises: a message and a class name that
// error boxes show ("Message de type %s = %s").
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }
  virtual const char* ClassName() const { return "Exception"; }

 private:
  std::string message_;
};

// NOLINTBEGIN(bugprone-macro-parentheses): class names cannot be parenthesised
#define MX_EXCEPTION_CLASS(Name, Base)                       \
  class Name : public Base {                                 \
   public:                                                   \
    using Base::Base;                                        \
    const char* ClassName() const override { return #Name; } \
  }
// NOLINTEND(bugprone-macro-parentheses)

// The system's own family: errors a user understands and acts on.
MX_EXCEPTION_CLASS(EMxException, Exception);
MX_EXCEPTION_CLASS(EMxAbort, EMxException);         // a run that is stopped or cannot start
MX_EXCEPTION_CLASS(EMxInterrupted, EMxAbort);       // the user asked the work to stop
MX_EXCEPTION_CLASS(EMxInternal, EMxException);      // the program's own structures disagree
MX_EXCEPTION_CLASS(EMxBadDatamodel, EMxException);  // the data model cannot serve the query
MX_EXCEPTION_CLASS(EMxFileNotFound, EMxException);  // a file to be loaded is missing

// Library and platform failures.
MX_EXCEPTION_CLASS(EStreamError, Exception);
MX_EXCEPTION_CLASS(EFilerError, EStreamError);
MX_EXCEPTION_CLASS(EReadError, EFilerError);
MX_EXCEPTION_CLASS(EWriteError, EFilerError);
MX_EXCEPTION_CLASS(EClassNotFound, EFilerError);
MX_EXCEPTION_CLASS(EFOpenError, EStreamError);
MX_EXCEPTION_CLASS(EFCreateError, EStreamError);
MX_EXCEPTION_CLASS(EListError, Exception);
MX_EXCEPTION_CLASS(EConvertError, Exception);
MX_EXCEPTION_CLASS(EInvalidCast, Exception);
MX_EXCEPTION_CLASS(EInOutError, Exception);
MX_EXCEPTION_CLASS(EInvalidOperation, Exception);

// Message of any exception, including those of the standard library.
std::string ExceptionMessage(const std::exception& error);
// Class name of any exception, for error boxes.
std::string ExceptionClassName(const std::exception& error);

}  // namespace sorbelin
