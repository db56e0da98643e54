// Reading attribute lists: the terminator test and the truncating integer conversion
// that every reader uses.
#pragma once

// True when the element is LF_ATTR_END bit for bit.
bool lfIsAttrEnd(double value);
// The element truncated toward zero, low 32 bits kept (so LF_ATTR_END and -1.0 give -1);
// defined for every double.
int lfAttrInt(double value);
