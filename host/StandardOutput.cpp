#include "host/StandardOutput.h"

#include <atomic>
#include <cerrno>
#include <iostream>
#include <streambuf>

namespace vesk {
namespace {

// Passes everything on to the buffer that std::cout had, noting the reason of its first failure.
class CReasonKeepingBuffer final : public std::streambuf {
public:
    explicit CReasonKeepingBuffer(std::streambuf* next) : m_next(next) {}

    int FirstFailure() const { return m_failure; }

protected:
    int_type overflow(int_type character) override {
        if (traits_type::eq_int_type(character, traits_type::eof())) {
            return sync() == 0 ? traits_type::not_eof(character) : traits_type::eof();
        }
        const int_type result = m_next->sputc(traits_type::to_char_type(character));
        if (traits_type::eq_int_type(result, traits_type::eof())) Keep();
        return result;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const std::streamsize written = m_next->sputn(text, count);
        if (written < count) Keep();
        return written;
    }

    int sync() override {
        const int result = m_next->pubsync();
        if (result != 0) Keep();
        return result;
    }

private:
    // A print thread may write too.
    void Keep() {
        int none = 0;
        m_failure.compare_exchange_strong(none, errno);
    }

    std::streambuf* m_next;
    std::atomic<int> m_failure = 0;
};

CReasonKeepingBuffer* reasonKeeper = nullptr;

}  // namespace

void KeepReasonOfOutputFailure() {
    // Never destroyed: the stream is flushed once more as the program ends.
    if (!reasonKeeper) reasonKeeper = new CReasonKeepingBuffer(std::cout.rdbuf());
    std::cout.rdbuf(reasonKeeper);
}

int OutputFailure() { return reasonKeeper ? reasonKeeper->FirstFailure() : 0; }

}  // namespace vesk
