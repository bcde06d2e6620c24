// The events of a run (events/events.h) as the page's scripts take them:
// one JSON object per event, with the index of the picture on the screen
// when it happened (0-based, every picture the backend showed counted), so
// that the page's timeline, procedure panel, overlay and questions all
// read the same events as the narration does. The kinds' names and the
// members of a node and of a rotation are those of events/vocabulary.h,
// which the page reads as event_vocabulary.js.
#pragma once

#include <string>

#include "events/events.h"

//   {"i":41,"kind":"comparison box","name":"comparison box","number":20,"key":10,"way":">",
//    "leftChild":false,"root":false,"typed":"","frame":0,"frames":0,"rotationComing":false,
//    "endHow":"",
//    "rotations":[{"kind":"single left","unbalanced":10,"balance":2,"risen":20,"heavyBalance":1}],
//    "nodes":[{"key":10,"parent":0,"leftChild":false,"homeX":317,"levelY":10,"drawX":317,
//              "drawY":10,"height":1,"balance":1,"settled":true},...]}
std::string PageEventJson(const ProgramEvent& event, int pictureIndex);
