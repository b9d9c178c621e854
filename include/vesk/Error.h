// Errors and the lists that each thread files them in. Implemented by libVeskErr.
#pragma once

#include <cstdint>
#include <memory>

#include "vesk/Export.h"

namespace vesk {

// Numbers errors in the order in which the process made them, from 1.
class COrdinalNumber {
public:
    COrdinalNumber() = default;
    explicit COrdinalNumber(unsigned int value) : m_value(value) {}
    operator unsigned int() const { return m_value; }

private:
    unsigned int m_value = 0;
};

// A place in an error list. The default is no place, which stands before the first error.
class ErrorListPos : public COrdinalNumber {
public:
    using COrdinalNumber::COrdinalNumber;
    bool IsOK() const { return *this != 0; }
};

// Results of GetErrorIcon.
enum ErrorIcon : int { kErrorIcon = 2, kWarningIcon = 3 };

class VESK_EXPORT IVeskError {
public:
    virtual ~IVeskError() = default;

    virtual COrdinalNumber GetOrdinalNumber() const = 0;
    // The family within which GetError is unique; see ErrorCodes.h.
    virtual const char* GetTypeName() const = 0;

    // Each form stores one line of the description, cut to `length` - 1 characters and terminated,
    // and returns 0 if there is no such line. Texts meant for a log come only with `detailed`.
    virtual int GetDescriptionLine(int line, int detailed, char* buffer, int length,
                                   bool translate) const = 0;
    virtual int GetDescriptionLine(int line, int detailed, char* buffer, int length) const = 0;

    // Non-zero if the result of the operation must not be used.
    virtual int Fatal() const = 0;
    virtual void SetFatal(int fatal) = 0;
    virtual int GetErrorIcon() const = 0;
    // When the error was made, in seconds since 1970.
    virtual std::int64_t GetTime() const = 0;
    virtual int GetError() const = 0;
    virtual const char* GetErrorFile() const = 0;
    virtual int GetLine() const = 0;
    virtual void EnableMessageTranslation(int enable) = 0;
    virtual int IsMessageTranslationEnabled() const = 0;
    virtual const char* GetThreadName() const = 0;
    virtual int GetDescriptionLine(int line, char* buffer, int length) const = 0;
};

// The base of all errors: fatal unless told otherwise, and described by one sentence if its type
// name and code are among those of ErrorCodes.h.
class VESK_EXPORT CVeskError : public IVeskError {
public:
    // `sourceFile` must outlive the object, as a literal does.
    CVeskError(const char* sourceFile, int line, int code);

    COrdinalNumber GetOrdinalNumber() const override { return m_ordinal; }
    const char* GetTypeName() const override { return ""; }
    int GetDescriptionLine(int line, int detailed, char* buffer, int length,
                           bool translate) const override;
    int GetDescriptionLine(int line, int detailed, char* buffer, int length) const override;
    int Fatal() const override { return m_fatal; }
    void SetFatal(int fatal) override { m_fatal = fatal; }
    int GetErrorIcon() const override { return kErrorIcon; }
    std::int64_t GetTime() const override { return m_time; }
    int GetError() const override { return m_code; }
    const char* GetErrorFile() const override { return m_sourceFile; }
    int GetLine() const override { return m_line; }
    void EnableMessageTranslation(int enable) override { m_translate = enable; }
    int IsMessageTranslationEnabled() const override { return m_translate; }
    const char* GetThreadName() const override { return m_threadName; }
    int GetDescriptionLine(int line, char* buffer, int length) const override;

protected:
    // Stores `text` as GetDescriptionLine promises and returns the number of characters stored.
    static int CopyLine(const char* text, char* buffer, int length);

private:
    COrdinalNumber m_ordinal;
    std::int64_t m_time;
    const char* m_sourceFile;
    int m_line;
    int m_code;
    int m_fatal = 1;
    int m_translate = 1;
    char m_threadName[32] = {};
};

// Holds a copy of everything that an error answers. The copy outlives the error, the items that the
// error names and the library that filed it.
class VESK_EXPORT CErrorClone {
public:
    CErrorClone() = default;
    explicit CErrorClone(const IVeskError& error);

    // Null while the holder is empty.
    const IVeskError* Get() const { return m_error.get(); }
    const IVeskError* operator->() const { return Get(); }

private:
    std::shared_ptr<const IVeskError> m_error;
};

// Errors in the order in which they were added. Any thread may use any list.
class VESK_EXPORT CVeskErrorList {
public:
    CVeskErrorList();
    ~CVeskErrorList();

    void AddError(const CErrorClone& error);
    // Appends to `destination` the errors behind `*after` (all if null or no place) up to and
    // including `*last` (the end if null or no place), and moves `*after` to the last one copied.
    void CopyErrorsTo(CVeskErrorList& destination, ErrorListPos* after = nullptr,
                      ErrorListPos* last = nullptr) const;
    // No place once the list has ended.
    ErrorListPos GetFirst() const;
    ErrorListPos GetNext(const ErrorListPos& position) const;
    // Non-zero if there is an error at that place.
    int GetError(CErrorClone& error, const ErrorListPos& position) const;
    // Errors added later still come behind every place handed out before.
    void ClearErrors();

private:
    struct Entries;
    std::unique_ptr<Entries> m_entries;
};

// Files a copy of the error in the calling thread's list.
VESK_EXPORT void ERRAdd(const IVeskError& error);
VESK_EXPORT CVeskErrorList& ERRMyList();
// The list of the thread with that CVeskThread::GetThreadID, which lives as long as the thread
// object; null if there is none.
VESK_EXPORT CVeskErrorList* GetVeskErrorList(unsigned long threadID);

}  // namespace vesk
