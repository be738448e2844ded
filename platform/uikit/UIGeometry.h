#pragma once

// The edges of a rectangle as a bit set (the platform's UIRectEdge): which edges a
// screen-edge pan starts from, which edges a screen extends its layout under.
enum UIRectEdge : unsigned {
    UIRectEdgeNone = 0,
    UIRectEdgeTop = 1u << 0,
    UIRectEdgeLeft = 1u << 1,
    UIRectEdgeBottom = 1u << 2,
    UIRectEdgeRight = 1u << 3,
    UIRectEdgeAll = 0xFu,
};
