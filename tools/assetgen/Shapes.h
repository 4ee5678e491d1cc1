#pragma once

#include <array>
#include <string>

#include "Paint.h"

namespace assetgen {

// The six candy colours, in ball-kind order. Each has its own silhouette so that players who
// cannot tell the colours apart still read the board.
struct CandyKind {
    std::string folder;  // "red" ... "purple"
    Colour base;
    ShapePath shape;
    double scale;  // how much of the half-size the silhouette uses, so all look equally big
};
const std::array<CandyKind, 6>& candyKinds();

namespace shapes {
void heart(cairo_t* cr);
void drop(cairo_t* cr);
void star(cairo_t* cr);
void leaf(cairo_t* cr);
void flower(cairo_t* cr);
void gem(cairo_t* cr);
void circle(cairo_t* cr);
void roundedSquare(cairo_t* cr);
}  // namespace shapes

// Draws a plain candy of kind `colour` (0..5) centred on (cx, cy) with half-size `radius`.
void paintCandy(Canvas& canvas, int colour, double cx, double cy, double radius);

}  // namespace assetgen
