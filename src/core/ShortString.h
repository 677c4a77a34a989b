#pragma once
// Length-limited byte strings: the fixed-capacity text fields of the shared records.
// Assignment cuts over-long text to the capacity, never inside a UTF-8 character.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>



// Longest prefix of text of at most max bytes that does not split a UTF-8 sequence.
inline std::size_t Utf8CutLength(std::string_view text, std::size_t max)
{
    if (text.size() <= max)
        return text.size();
    std::size_t n = max;
    // Step back over continuation bytes so the cut lands on a character start.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

template <std::size_t N>
class ShortString {
    static_assert(N > 0 && N <= 255);

public:
    ShortString() { fData[0] = 0; }
    ShortString(std::string_view s) { assign(s); }
    ShortString(const char* s) { assign(std::string_view(s)); }
    ShortString(const std::string& s) { assign(std::string_view(s)); }

    ShortString& operator=(std::string_view s) { assign(s); return *this; }
    ShortString& operator=(const char* s) { assign(std::string_view(s)); return *this; }
    ShortString& operator=(const std::string& s) { assign(std::string_view(s)); return *this; }

    void assign(std::string_view s)
    {
        fLength = static_cast<std::uint8_t>(Utf8CutLength(s, N));
        if (fLength)   // an empty view may have no data at all (a NULL column)
            std::memmove(fData, s.data(), fLength);
        fData[fLength] = 0;
    }
    // Appends as much of s as fits (cut on a character boundary).
    void append(std::string_view s)
    {
        std::size_t room = N - fLength;
        std::size_t n = Utf8CutLength(s, room);
        if (n)
            std::memcpy(fData + fLength, s.data(), n);
        fLength = static_cast<std::uint8_t>(fLength + n);
        fData[fLength] = 0;
    }
    void push_back(char c)
    {
        if (fLength < N) {
            fData[fLength++] = c;
            fData[fLength] = 0;
        }
    }
    void insert(std::size_t pos, char c)
    {
        if (fLength >= N || pos > fLength)
            return;
        std::memmove(fData + pos + 1, fData + pos, fLength - pos);
        fData[pos] = c;
        ++fLength;
        fData[fLength] = 0;
    }
    void resize(std::size_t n)
    {
        if (n < fLength) {
            fLength = static_cast<std::uint8_t>(n);
            fData[fLength] = 0;
        }
    }
    void clear() { fLength = 0; fData[0] = 0; }

    std::size_t size() const { return fLength; }
    std::size_t length() const { return fLength; }
    bool empty() const { return fLength == 0; }
    static constexpr std::size_t capacity() { return N; }
    const char* c_str() const { return fData; }
    const char* data() const { return fData; }
    char operator[](std::size_t i) const { return fData[i]; }
    char& operator[](std::size_t i) { return fData[i]; }
    std::string_view view() const { return std::string_view(fData, fLength); }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(fData, fLength); }
    bool starts_with(std::string_view p) const { return view().starts_with(p); }

    friend bool operator==(const ShortString& a, const ShortString& b) { return a.view() == b.view(); }
    friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const ShortString& a, const char* b) { return a.view() == std::string_view(b); }
    friend bool operator==(const ShortString& a, const std::string& b) { return a.view() == std::string_view(b); }

private:
    std::uint8_t fLength = 0;
    char fData[N + 1];
};

using Str80 = ShortString<80>;
using Str255 = ShortString<255>;


