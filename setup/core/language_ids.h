/* String ids of the launcher's texts: the display name of each installer language, and the
   dialog's texts. Plain defines, because the resource compiler reads this file too. */
#pragma once

#define IDS_LANG_ARABIC 151
#define IDS_LANG_CATALAN 152
#define IDS_LANG_CZECH 153
#define IDS_LANG_DANISH 154
#define IDS_LANG_DUTCH 155
#define IDS_LANG_ENGLISH 156
#define IDS_LANG_FINNISH 157
#define IDS_LANG_FRENCH 158
#define IDS_LANG_GERMAN 159
#define IDS_LANG_GREEK 160
#define IDS_LANG_HUNGARIAN 161
#define IDS_LANG_ITALIAN 162
#define IDS_LANG_JAPANESE 163
#define IDS_LANG_KOREAN 164
#define IDS_LANG_LITHUANIAN 165
#define IDS_LANG_NORWEGIAN 166
#define IDS_LANG_POLISH 167
#define IDS_LANG_PORTUGUESE 168
#define IDS_LANG_ROMANIAN 169
#define IDS_LANG_RUSSIAN 170
#define IDS_LANG_S_CHINESE 171
#define IDS_LANG_SLOVAKIAN 172
#define IDS_LANG_SPANISH 173
#define IDS_LANG_SWEDISH 174
#define IDS_LANG_T_CHINESE 175
#define IDS_LANG_THAI 176
#define IDS_LANG_TURKISH 177
#define IDS_LANG_VIETNAMESE 178

#define IDS_OK 191
#define IDS_CANCEL 192
#define IDS_SELECT_LANGUAGE 193
