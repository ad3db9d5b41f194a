// Puts a replaceable table of the library's calls (device_calls(),
// usb_calls(), spooler_calls()) back as it was when the test took it.
#pragma once

namespace moze::test {

template <typename Calls>
class SavedCalls {
public:
    explicit SavedCalls(Calls &live) : live_(live), saved_(live) {}
    ~SavedCalls() { live_ = saved_; }
    SavedCalls(const SavedCalls &) = delete;
    SavedCalls &operator=(const SavedCalls &) = delete;

private:
    Calls &live_;
    Calls saved_;
};

}  // namespace moze::test
