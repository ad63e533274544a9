#pragma once
// The program started from a folder of its own: for the lifetime of the
// object the current folder is a fresh, empty temporary folder; the previous
// one is current again afterwards. Files the program writes relative to where
// it was started show up there and nowhere else.

#include <QString>
#include <QTemporaryDir>

class start_folder {
public:
    start_folder();
    ~start_folder();
    start_folder(const start_folder&) = delete;
    start_folder& operator=(const start_folder&) = delete;

    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString previous_;
};
