// Registers the creators of every control kind the view shows.
#pragma once

void RegisterFormControls();
