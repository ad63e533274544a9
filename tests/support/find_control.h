#pragma once
// Controls of a window by object name, for tests that drive the real forms:
// a name that is not there ends the test run at once with the name, rather
// than a null pointer crashing somewhere later.

#include <QObject>
#include <QString>

template <typename T>
T* find_control(const QObject* root, const QString& name)
{
    T* control = root->findChild<T*>(name);
    if (!control)
        qFatal("no control %s", qPrintable(name));
    return control;
}
