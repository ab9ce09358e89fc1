// Foundation's value objects as far as the framework calls them: strings,
// numbers and dictionaries with string keys, and a dictionary's property-list
// file (written through Core Foundation's property-list writer).
//
// A dictionary keeps its keys in insertion order (a key set again keeps its
// place) and holds one reference on each value. Objects are immutable once
// shared between threads.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/NSObject.h"

class NSString : public NSObject {
public:
    // Autoreleased.
    static NSString* stringWithUTF8String(std::string const& text);
    explicit NSString(std::string text) : m_text(std::move(text)) {}
    std::string const& UTF8String() const { return m_text; }
    bool isEqualToString(NSString const* other) const { return other && other->m_text == m_text; }
    std::string description() const override { return m_text; }

private:
    std::string m_text;
};

class NSNumber : public NSObject {
public:
    // Autoreleased.
    static NSNumber* numberWithLongLong(long long value);
    static NSNumber* numberWithDouble(double value);
    explicit NSNumber(long long value) : m_isReal(false), m_integer(value), m_real(double(value)) {}
    explicit NSNumber(double value) : m_isReal(true), m_integer((long long) value), m_real(value) {}
    bool isReal() const { return m_isReal; }
    long long longLongValue() const { return m_integer; }
    double doubleValue() const { return m_real; }
    std::string description() const override;

private:
    bool m_isReal;
    long long m_integer;
    double m_real;
};

class NSDictionary : public NSObject {
public:
    using Entry = std::pair<std::string, NSObject*>;

    NSDictionary() = default;
    // Retains every value; null values are skipped.
    NSDictionary(std::initializer_list<Entry> entries);
    // Autoreleased; the entries as in the constructor.
    static NSDictionary* dictionaryWithEntries(std::initializer_list<Entry> entries);

    // Borrowed; null when absent.
    NSObject* objectForKey(std::string const& key) const;
    // The value under `key` as a T (NSString, NSNumber, ...), null when absent or of another class.
    template <class T>
    T* objectForKey(std::string const& key) const
    {
        return dynamic_cast<T*>(objectForKey(key));
    }
    // Retains `value`; null removes the key.
    void setObject(std::string const& key, NSObject* value);
    size_t count() const { return m_entries.size(); }
    std::vector<Entry> const& entries() const { return m_entries; }
    std::string description() const override;

    // Writes the dictionary as an XML property list (strings, numbers and
    // nested dictionaries; a dictionary holding another kind of value is not
    // written). `atomically` writes a temporary file in the same folder and
    // renames it over the name, so a reader sees the old file or the new one.
    // Either way the name is never followed as a symbolic link, a file made
    // is readable by its owner alone, and a non-regular file at the name is
    // not written into. False when nothing was written.
    bool writeToFile(std::string const& path, bool atomically) const;

protected:
    ~NSDictionary() override;

private:
    std::vector<Entry> m_entries;
};
