/*
 * Makes a temporary folder current, then restores the previous folder.
 */
#include "support/start_folder.h"

#include <QDir>

// The previous folder is read in the initializer, before the body changes it.
start_folder::start_folder() : previous_(QDir::currentPath())
{
    QDir::setCurrent(dir_.path());
}

start_folder::~start_folder()
{
    QDir::setCurrent(previous_);
}
