/*
 * Holds the texts in use and answers lookups by kind, form number, key and message number, each
 * time scanning text_tab from its first row. curr_texts starts as the built-in texts and is
 * replaced whole by reset_texts or through the extern array. row_text and get_msg_text fall back
 * to the built-in text for rows and messages added later that the texts in use leave empty.
 * apply_app_texts copies the title, and on request the folder names, into their globals.
 */
#include "files/texts.h"

#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/message_numbers.h"

#include <QLatin1String>

#include <algorithm>
#include <iterator>

namespace {
// Parameter word that holds the analog output mode: 0 current, else voltage.
constexpr int AOUT_MODE_WORD = 0;

const QString crlf = QStringLiteral("\r\n");

// Text in use of row i; an added row that the texts in use leave empty (a
// pack made before the row was taken) gives its built-in text.
QString row_text(int i)
{
    // A non-empty text wins. An empty text outside ADDED_ROWS stays empty.
    if (!curr_texts[i].isEmpty())
        return curr_texts[i];
    for (const t_row_range& added : ADDED_ROWS)
        if (i >= added.first && i <= added.last)
            return QString::fromUtf16(text_tab[i].text);
    return curr_texts[i];
}

// Text in use of the first row of the given kind, or an empty text.
QString first_text_of_kind(int kind)
{
    // Only the first row of the kind counts; later rows of that kind are ignored.
    for (int i = 0; i < TEXT_ROWS; ++i)
        if (text_tab[i].kind == kind)
            return curr_texts[i];
    return {};
}
}

text_set built_in_texts()
{
    text_set texts;
    for (int i = 0; i < TEXT_ROWS; ++i)
        texts[i] = QString::fromUtf16(text_tab[i].text);
    return texts;
}

text_set curr_texts = built_in_texts();
QString app_title;

void reset_texts() { curr_texts = built_in_texts(); }

QString expand_line_breaks(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    int bars = 0;
    for (QChar c : text) {
        if (c == u'|') {
            out += crlf;
            ++bars;
        } else {
            out += c;
        }
    }
    // Example: "a|b|c" has two bars and gets no extra break, while "a|b|c|d" has three and ends
    // with one more CR LF after "d".
    for (int i = 0; i < bars / 3; ++i)
        out += crlf;
    return out;
}

QString split_first(QString& list)
{
    if (list.isEmpty())
        return {};
    // Example: "a||b" leaves "|b" after the first call, "b" after the second and an empty list
    // after the third. An empty list gives an empty field.
    const qsizetype bar = list.indexOf(u'|');
    if (bar < 0) {
        QString field = list;
        list.clear();
        return field;
    }
    QString field = list.left(bar);
    list.remove(0, bar + 1);
    return field;
}

QString get_msg_text(int msg_no)
{
    for (int i = 0; i < TEXT_ROWS; ++i) {
        if (text_tab[i].kind != TXT_MESSAGE || text_tab[i].ref_no != msg_no)
            continue;
        // The first message row with the number decides. An empty text in use is kept unless the
        // message is in ADDED_MESSAGES.
        if (curr_texts[i].isEmpty() && std::ranges::find(ADDED_MESSAGES, msg_no) != std::end(ADDED_MESSAGES))
            return expand_line_breaks(QString::fromUtf16(text_tab[i].text));
        return expand_line_breaks(curr_texts[i]);
    }
    return QStringLiteral("text index unknown...");
}

QString field_message(const QString& message, const QString& caption, const QString& value)
{
    return message + QStringLiteral("\r\n") + caption + QStringLiteral(": \"") + value + u'"';
}

QString field_message(int msg_no, const QString& caption, const QString& value)
{
    return field_message(get_msg_text(msg_no), caption, value);
}

QString get_ctrl_text(const QString& key, int kind, int form_no)
{
    for (int i = 0; i < TEXT_ROWS; ++i) {
        const t_text_row& row = text_tab[i];
        // Rows that match the key and form but not the requested kind are passed over, so a
        // caption and a hint under one key are told apart by kind.
        if (row.ref_no != form_no || key != QLatin1String(row.key))
            continue;
        switch (row.kind) {
        case TXT_CAPTION:
        case TXT_MESSAGE:
            if (kind == row.kind)
                return row_text(i);
            break;
        case TXT_HINT:
            if (kind == TXT_HINT)
                return expand_line_breaks(row_text(i));
            break;
        case TXT_CAPTION_MA:
            if (output_is_current())
                return row_text(i);
            break;
        case TXT_CAPTION_V:
            if (!output_is_current())
                return row_text(i);
            break;
        // A row of any other kind answers the first request that reaches it, whatever kind was
        // asked for.
        default:
            return row_text(i);
        }
    }
    return {};
}

void get_form_caption(int form_no, QString& caption)
{
    for (int i = 0; i < TEXT_ROWS; ++i)
        if (text_tab[i].kind == TXT_FORM_CAPTION && text_tab[i].ref_no == form_no) {
            caption = row_text(i);
            return;
        }
}

bool output_is_current()
{
    const int selected = m_stat.dev_selected;
    // A dev_selected outside 0 to DEV_COUNT-1, such as -1, selects the off-line image.
    const uint16_t* edit_param = (selected >= 0 && selected < DEV_COUNT)
        ? m_stat.dev_stat[selected].edit_param
        : m_stat.edit_param;
    return edit_param[AOUT_MODE_WORD] == 0;
}

void apply_app_texts(bool with_paths)
{
    app_title = first_text_of_kind(TXT_APP_NAME);
    if (with_paths) {
        // cfg_dir and data_dir change only with with_paths; otherwise they keep their values.
        cfg_dir = first_text_of_kind(TXT_CFG_PATH);
        data_dir = first_text_of_kind(TXT_DATA_PATH);
    }
}
