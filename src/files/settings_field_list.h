#pragma once
// The field list of the settings file: fields in a fixed order, each followed
// by "|" (the last one too). Booleans are "1" or "0", integers decimal,
// floating-point values have one decimal and the regional separator. There is
// no escape, so no field may contain "|".

#include <QString>
#include <cstdint>
#include <optional>

// Takes the fields from the front of the list in order with split_first
// (texts.h): "a||b" gives "a", "" and "b", a trailing "|" gives no empty last
// field, and a field beyond the end of the list reads as empty.
class settings_field_reader {
public:
    explicit settings_field_reader(const QString& list) : rest_(list) {}

    QString text();
    // "1" is true, "0" is false, anything else gives `dflt`.
    bool boolean(bool dflt);
    // A field that is not a decimal integer gives `dflt`.
    int32_t integer(int32_t dflt);
    // An integer that also fits 0..65535; otherwise `dflt`.
    uint16_t word(uint16_t dflt);
    std::optional<int32_t> integer();
    std::optional<float> real(QChar dec_sep);
    void skip(int count);

private:
    QString rest_;   // the fields not taken yet
};

// Builds the list. Every text passes make_storable_text, so a "|", U+001A or a
// character above U+00FF in a value can never break the file.
class settings_field_writer {
public:
    void text(const QString& value);
    void boolean(bool value);
    void integer(int32_t value);
    void real(float value, QChar dec_sep);
    void empty(int count);

    const QString& list() const { return list_; }
    int count() const { return count_; }

private:
    void append(const QString& field);
    QString list_;
    int count_ = 0;
};
