/* Resource and control ids of the launcher's dialog. Plain defines, because the resource
   compiler reads this file too. */
#pragma once

#define IDD_SETUP 101
#define IDC_LANGUAGE 1001
#define IDC_SELECT_LABEL 1002
