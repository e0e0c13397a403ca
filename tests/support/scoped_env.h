// An environment variable set for the life of an object, as it was afterwards.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tessa::test {

// Sets NAME to VALUE (unsets it for a null VALUE); the destructor gives it back its old value,
// or unsets it when it had none. A test that fails on the way leaves the environment as it was.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void set(const char* value) const {
        if (value)
            setenv(name_.c_str(), value, 1);
        else
            unsetenv(name_.c_str());
    }

    std::string name_;
    std::optional<std::string> old_;
};

// The time zone TZ set to ZONE for the life of the object; the C library reads it again when it
// is set and when it is given back.
class ScopedZone {
  public:
    explicit ScopedZone(const char* zone) : env_(std::in_place, "TZ", zone) { tzset(); }
    ~ScopedZone() {
        env_.reset();
        tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

  private:
    std::optional<ScopedEnv> env_;
};

}  // namespace tessa::test
