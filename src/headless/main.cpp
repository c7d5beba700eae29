// SPDX-License-Identifier: GPL-3.0-or-later
// tallowby-headless: the client without a window, for machines with no display (the same as
// tallowby --headless; this one is built without Qt).

#include "headless/headless_app.h"

int main(int argc, char** argv) { return tallowby::headless::HeadlessMain(argc, argv); }
