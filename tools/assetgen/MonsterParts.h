#pragma once

// The pieces the sweets monsters are put together from: glossy bodies, faces, limbs and
// toppings. Each paints into a whole canvas, centred, so it can be a skeleton part of its own.

#include "Paint.h"

namespace assetgen::monster {

// Body outlines, centred on (0, 0) with half-height 1 (some are wider than tall).
void dome(cairo_t* cr);     // a jelly: flat bottom, round top
void cake(cairo_t* cr);     // a soft-cornered block
void pudding(cairo_t* cr);  // wider at the foot
void gumdrop(cairo_t* cr);  // a round-topped drop
void capsule(cairo_t* cr);  // for limbs

// A glossy candy body of the outline filling the canvas (`aspect` = its half-width over its
// half-height), with a wavy cream or icing cap in `icing` (alpha 0: none) and sprinkles on it.
void paintBody(Canvas& canvas, const ShapePath& shape, double aspect, const Colour& base,
               const Colour& icing, bool sprinkles);
void paintEyeWhite(Canvas& canvas);
void paintPupil(Canvas& canvas, const Colour& iris);
void paintEyeClosed(Canvas& canvas);
void paintBrow(Canvas& canvas, const Colour& colour);
void paintSmile(Canvas& canvas);
void paintMouthOpen(Canvas& canvas);
void paintFangs(Canvas& canvas);
void paintCheek(Canvas& canvas);
void paintLimb(Canvas& canvas, const Colour& colour);  // a capsule along the canvas's width
void paintHand(Canvas& canvas, const Colour& colour);
void paintFoot(Canvas& canvas, const Colour& colour);
void paintShadow(Canvas& canvas);
void paintSparkle(Canvas& canvas, const Colour& colour);
void paintGlowDot(Canvas& canvas, const Colour& colour);
// A butterfly wing of tinted glass, its root at the left.
void paintWing(Canvas& canvas);

// Toppings.
void paintCream(Canvas& canvas, const Colour& colour);
void paintStrawberry(Canvas& canvas);
void paintCherry(Canvas& canvas);
void paintCrown(Canvas& canvas);
void paintDrip(Canvas& canvas, const Colour& colour);
void paintBubble(Canvas& canvas);
void paintLeaf(Canvas& canvas);
void paintWafer(Canvas& canvas);

}  // namespace assetgen::monster
