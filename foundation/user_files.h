// Application types, personal information and the saved user name.
#pragma once

void LoadAppTypes();
void SaveAppTypes();
void LoadPersonalInfo();
