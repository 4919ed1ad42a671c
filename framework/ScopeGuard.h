// Clean-up that runs when a scope is left: the end of an update, a state flag cleared, a
// temporary file removed. Write the clean-up once, next to what it undoes, instead of
// repeating it in a catch block that rethrows.
//
//   BeginUpdate();
//   TScopeExit endUpdate([this] { EndUpdate(); });
//
// When the scope is left by an exception, that exception is the one the caller must see:
// a clean-up that fails then is ignored. On a normal exit a failing clean-up is raised.
#pragma once

#include <exception>
#include <utility>

namespace sorbelin {

// Runs `action` whenever the scope is left.
template <typename Action>
class [[nodiscard]] TScopeExit {
 public:
  explicit TScopeExit(Action action)
      : action_(std::move(action)), exceptions_(std::uncaught_exceptions()) {}
  ~TScopeExit() noexcept(false) {
    if (std::uncaught_exceptions() > exceptions_) {
      try {
        action_();
      } catch (...) {  // the failure being raised is the one to report
      }
    } else {
      action_();
    }
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  Action action_;
  int exceptions_;
};

// Runs `action` only when the scope is left by an exception: undoing a half-done step.
template <typename Action>
class [[nodiscard]] TScopeFailure {
 public:
  explicit TScopeFailure(Action action)
      : action_(std::move(action)), exceptions_(std::uncaught_exceptions()) {}
  ~TScopeFailure() {
    if (std::uncaught_exceptions() <= exceptions_) return;
    try {
      action_();
    } catch (...) {  // the failure being raised is the one to report
    }
  }
  TScopeFailure(const TScopeFailure&) = delete;
  TScopeFailure& operator=(const TScopeFailure&) = delete;

 private:
  Action action_;
  int exceptions_;
};

// Gives a variable a value for the life of the scope and restores the previous one, also
// on failure; scopes may nest.
template <typename T>
class [[nodiscard]] TValueScope {
 public:
  TValueScope(T& variable, T value) : variable_(variable), saved_(std::move(variable)) {
    variable_ = std::move(value);
  }
  ~TValueScope() { variable_ = std::move(saved_); }
  TValueScope(const TValueScope&) = delete;
  TValueScope& operator=(const TValueScope&) = delete;

 private:
  T& variable_;
  T saved_;
};

}  // namespace sorbelin
