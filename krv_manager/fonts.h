#pragma once
// The console's text is set in "Microsoft YaHei", which every Windows 11 has. Where it
// is missing (a trimmed Windows, Wine, the stand-in machine) Chinese text would fall
// back glyph by glyph to whatever font has it, Latin letters often in a serif face;
// this names the CJK sans-serif faces to use in its place, in order.

namespace krv {

// Call once after the QApplication exists.
void add_font_fallbacks();

}  // namespace krv
