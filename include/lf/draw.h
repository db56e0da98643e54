// Drawing from programs that are not the viewer: the switches of the draw operator.
#pragma once

// lfDraw writes a line of 49 asterisks to standard output each time it queues a draw
// operator (on by default). Callers whose standard output carries data (an image, a
// table) turn it off. Returns the previous setting.
int lfSetDrawBanner(int on);
