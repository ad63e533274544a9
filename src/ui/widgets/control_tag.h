#pragma once
// Indices travel in a control's "Tag" property: device slot, page number,
// language entry. The forms set it as a dynamic property.

#include <QObject>
#include <QVariant>

// The Tag of `object`, or -1 when it has none.
inline int tag_of(const QObject* object)
{
    if (!object)
        return -1;
    const QVariant tag = object->property("Tag");
    bool ok = false;
    const int value = tag.toInt(&ok);
    return ok ? value : -1;
}
