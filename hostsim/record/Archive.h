// One routine per record for both directions: Io(archive, record) writes the record when the
// archive writes and reads it back when it reads. What is read comes from another process and
// is checked like any outside input: a count or length past the bytes left fails the archive,
// and every later read then gives zeros.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace hostsim {

class Archive {
public:
    static Archive Writer() { return Archive(); }
    static Archive Reader(const uint8_t* data, size_t size) {
        Archive a;
        a.reading_ = true;
        a.at_ = data;
        a.left_ = size;
        return a;
    }

    bool Reading() const { return reading_; }
    bool Failed() const { return failed_; }
    size_t Left() const { return left_; }
    const std::string& Bytes() const { return out_; }

    void Raw(void* data, size_t size) {
        if (!reading_) {
            out_.append(static_cast<const char*>(data), size);
            return;
        }
        if (failed_ || size > left_) {
            failed_ = true;
            std::memset(data, 0, size);
            return;
        }
        std::memcpy(data, at_, size);
        at_ += size;
        left_ -= size;
    }

    // A count of items each at least minSize bytes long: fails when the bytes left cannot hold them.
    uint32_t Count(size_t count, size_t minSize) {
        uint32_t n = static_cast<uint32_t>(count);
        Raw(&n, sizeof n);
        if (reading_ && (failed_ || (minSize && n > left_ / minSize))) {
            failed_ = true;
            return 0;
        }
        return n;
    }

private:
    Archive() = default;
    bool reading_ = false, failed_ = false;
    std::string out_;
    const uint8_t* at_ = nullptr;
    size_t left_ = 0;
};

// Numbers, enums and the host's own plain records, byte for byte.
template <class T>
    requires std::is_trivially_copyable_v<T> && (!std::is_pointer_v<T>)
void Io(Archive& a, T& v) {
    a.Raw(&v, sizeof v);
}

inline void Io(Archive& a, std::string& s) {
    const uint32_t n = a.Count(s.size(), 1);
    if (a.Reading()) s.resize(n);
    if (n) a.Raw(s.data(), n);
}

template <class T>
void Io(Archive& a, std::vector<T>& v) {
    const uint32_t n = a.Count(v.size(), 1);
    if (a.Reading()) v.assign(n, T{});
    for (T& item : v) Io(a, item);
}

template <class T, size_t N>
    requires(!std::is_trivially_copyable_v<T>)
void Io(Archive& a, T (&items)[N]) {
    for (T& item : items) Io(a, item);
}

template <class A, class B>
    requires(!std::is_trivially_copyable_v<std::pair<A, B>>)
void Io(Archive& a, std::pair<A, B>& p) {
    Io(a, p.first);
    Io(a, p.second);
}

template <class K, class V>
void Io(Archive& a, std::map<K, V>& m) {
    std::vector<std::pair<K, V>> items(m.begin(), m.end());
    Io(a, items);
    if (a.Reading()) m = std::map<K, V>(items.begin(), items.end());
}

// The fields of a record, in order.
template <class... T>
void Fields(Archive& a, T&... fields) {
    (Io(a, fields), ...);
}

}  // namespace hostsim
