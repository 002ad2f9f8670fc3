#pragma once
// Appends UTF-8 text to a QByteArray without a call per piece.
#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QStringEncoder>
#include <QStringView>

#include <cstring>

// Builds a large UTF-8 text at the end of a QByteArray through a pointer: room is
// taken ahead in large steps, so a piece costs no call of its own. The array holds
// exactly the bytes written once the appender is gone.
class Utf8Appender
{
public:
    explicit Utf8Appender(QByteArray *out) : m_out(out), m_size(out->size()) {}
    ~Utf8Appender() { m_out->truncate(m_size); }
    Utf8Appender(const Utf8Appender &) = delete;
    Utf8Appender &operator=(const Utf8Appender &) = delete;

    void ascii(QLatin1StringView s) { utf8(QByteArrayView(s.data(), s.size())); }
    void utf8(QByteArrayView s)
    {
        if (s.isEmpty()) // an empty view's data may be null, which memcpy must not get
            return;
        std::memcpy(room(s.size()), s.data(), s.size());
        m_size += s.size();
    }
    // UTF-8 without a byte-order mark.
    void text(QStringView s) { advanceTo(m_utf8.appendToBuffer(room(s.size() * 3), s)); }

    // Space for n bytes at the end; advanceTo says how far they were used.
    char *room(qsizetype n)
    {
        if (m_out->size() - m_size < n)
            grow(n);
        return m_out->data() + m_size;
    }
    void advanceTo(const char *end) { m_size = end - m_out->constData(); }

    qsizetype size() const { return m_size; }
    unsigned char byteAt(qsizetype i) const { return static_cast<unsigned char>(m_out->at(i)); }
    // What was written from `from` on; valid until the next piece is added.
    QByteArrayView bytesFrom(qsizetype from) const
    {
        return QByteArrayView(m_out->constData() + from, m_size - from);
    }
    void truncate(qsizetype size) { m_size = size; }

private:
    void grow(qsizetype n);

    QByteArray *m_out;
    qsizetype m_size;
    QStringEncoder m_utf8{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
};
