// The events of a run (events/events.h) as the page's scripts take them:
// one JSON object per event, with the index of the picture on the screen
// when it happened (0-based, every picture the backend showed counted), so
// that the page's timeline, procedure panel, overlay and questions all
// read the same events as the narration does.
#pragma once

#include <string>

#include "events/events.h"

//   {"i":41,"kind":"comparison","name":"comparison box","number":20,"key":10,"way":">",
//    "leftChild":false,"root":false,"frame":0,"frames":0,"rotationComing":false,
//    "rotations":[{"kind":"single left","unbalanced":10,"balance":2,"risen":20}],
//    "nodes":[[key,parent,drawX,drawY,height,balance],...]}
std::string PageEventJson(const ProgramEvent& event, int pictureIndex);
