// TEMPORARY: placeholders for operations whose real files have not landed
// yet, so that the program links while they are built. Each goes when its
// real definition arrives; this file goes with the last of them.
#include "avl/insert_walk.h"
#include "avl/node.h"
#include "avl/rebalance.h"
#include "display/rebalance_show.h"
#include "display/tree_draw.h"
#include "intro/intro.h"
#include "platform/console.h"
