#include "support/RecoveryFile.h"

#include <cstring>
#include <set>
#include <utility>

#include "support/TestSupport.h"

namespace zeltest {
namespace {

class Cursor {
public:
    explicit Cursor(std::string const& bytes) : m_bytes(bytes) {}
    bool has(size_t n) const { return m_at + n <= m_bytes.size(); }
    template <class T>
    T get()
    {
        T v;
        std::memcpy(&v, m_bytes.data() + m_at, sizeof v);
        m_at += sizeof v;
        return v;
    }
    std::string take(size_t n)
    {
        std::string s = m_bytes.substr(m_at, n);
        m_at += n;
        return s;
    }
    size_t at() const { return m_at; }

private:
    std::string const& m_bytes;
    size_t m_at = 0;
};

} // namespace

RecoveryFile readRecoveryFile(std::string const& path)
{
    std::string bytes = readFile(path);
    RecoveryFile file;
    Cursor c(bytes);
    if (!c.has(12) || c.take(4) != "RCVR")
        return file;
    file.valid = true;
    file.width = c.get<uint32_t>();
    file.height = c.get<uint32_t>();
    std::set<std::pair<std::string, uint32_t>> described;
    while (c.has(1)) {
        size_t start = c.at();
        if (!c.has(8)) {
            file.cutShort = true;
            break;
        }
        RecoveryRecord r;
        r.label = c.take(4);
        r.index = c.get<uint32_t>();
        bool whole = true;
        if (r.label == "QTVH") {
            if ((whole = c.has(16 + 36 + 2))) {
                for (auto& v : r.rect)
                    v = c.get<int32_t>();
                for (auto& v : r.matrix)
                    v = c.get<int32_t>();
                r.layer = c.get<int16_t>();
            }
        } else if (r.label == "QTAH") {
            if ((whole = c.has(12))) {
                r.channels = c.get<uint32_t>();
                r.sampleRate = c.get<uint32_t>();
                r.bitsPerSample = c.get<uint32_t>();
            }
        } else if (r.label == "QTVS" || r.label == "QTAS") {
            auto key = std::make_pair(r.label, r.index);
            if (!described.count(key)) {
                if ((whole = c.has(4))) {
                    uint32_t n = c.get<uint32_t>();
                    if ((whole = c.has(n)))
                        r.description = c.take(n);
                }
            }
            size_t rest = 32 + (r.label == "QTVS" ? 4 : 0);
            if (whole && (whole = c.has(rest))) {
                described.insert(key);
                r.offset = c.get<int64_t>();
                r.size = c.get<uint32_t>();
                r.decodeTime = c.get<uint32_t>();
                r.duration = c.get<uint32_t>();
                r.displayOffset = c.get<int64_t>();
                r.count = c.get<uint32_t>();
                if (r.label == "QTVS")
                    r.flags = c.get<uint32_t>();
            }
        } else if (r.label == "QTTH") {
            if ((whole = c.has(4)))
                r.reserved = c.get<uint32_t>();
        } else if (r.label == "QTTS") {
            if ((whole = c.has(8))) {
                uint32_t n = c.get<uint32_t>();
                r.encoding = c.get<uint32_t>();
                if ((whole = c.has(size_t(n) + 8))) {
                    r.text = c.take(n);
                    r.textDuration = c.get<int64_t>();
                }
            }
        } else {
            whole = false; // not a record: nothing after it can be trusted
        }
        if (!whole) {
            file.cutShort = true;
            break;
        }
        r.bytes = c.at() - start;
        file.records.push_back(std::move(r));
    }
    return file;
}

} // namespace zeltest
