// The form runtime of the simulation controls: child windows of our own that
// behave like the designer's controls the forms were laid out with (labels,
// frames, picture boxes, images, shapes, check boxes, option buttons, the
// horizontal slider, the timer), and a form built from a table of them.
// One include for all of it.
#pragma once

#include "captioned_controls.h"
#include "form.h"
#include "form_control.h"
#include "form_timer.h"
#include "images_and_shapes.h"
#include "picture_box.h"
#include "slider_window.h"
