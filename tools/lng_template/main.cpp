// quil-lng-template FILE: writes the language-pack template (the built-in
// texts, one per line) to FILE, the starting point of a translation. Run by
// the build for the installed data folder; not installed itself.

#include "files/language_pack.h"
#include "files/texts.h"

#include <QString>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quil-lng-template FILE\n");
        return 2;
    }
    reset_texts();
    if (!write_lng_template(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "quil-lng-template: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
