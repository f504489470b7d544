// Content of the label, message and tooltip tables: which rows hold a text, how full each
// language column is, a few rows in every language, the exact texts where blanks, line breaks
// and quotes matter, and the rows the programs look up.
#include "foundation/XLabelText.h"
#include "foundation/XLiteral.h"
#include "foundation/XTooltips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Lets helpers and expected rows carry the table as a value, so that one loop can run over all
// three. It also serves as the key of the map of column counts.
enum class Table
{
    label,
    message,
    tooltip
};

// Used only to make failure messages readable, since a bare id does not tell which table it
// belongs to.
const char* tableName(Table table)
{
    switch (table)
    {
        case Table::label: return "label";
        case Table::message: return "message";
        case Table::tooltip: return "tooltip";
    }
    return "?";
}

// The number of valid ids, used as the exclusive upper limit of loops. It is not the length of the
// stored array, which may leave rows out: rawCell reads a row that is not listed as empty.
int tableRows(Table table)
{
    switch (table)
    {
        case Table::label: return 996;
        case Table::message: return 496;
        case Table::tooltip: return 237;
    }
    return 0;
}

// The cell as the data files hold it: an empty string for a missing translation, where a
// lookup would answer the English text instead.
std::string rawCell(Table table, int id, int language)
{
    // Starts out with the label table; the two branches below replace both the pointer and the
    // count, which must stay a matching pair.
    const XTextTableRow* rows = XTextTableData::C_labelRows;
    int count = XTextTableData::C_labelRowCount;
    if (table == Table::message)
    {
        rows = XTextTableData::C_literalRows;
        count = XTextTableData::C_literalRowCount;
    }
    else if (table == Table::tooltip)
    {
        rows = XTextTableData::C_tooltipRows;
        count = XTextTableData::C_tooltipRowCount;
    }
    // Rows are searched by their id because the position in the array need not equal it. The
    // language indexes the cells unchecked, so callers must pass 0 to C_numberOfLanguages - 1.
    for (int r = 0; r < count; ++r)
        if (rows[r].id == id)
            return rows[r].cells[language] != nullptr ? std::string(rows[r].cells[language]) : std::string();
    // An id without a stored row gives the same answer as a null cell, so a test cannot tell a
    // blank row that is listed from one that is left out.
    return {};
}

// The text a program sees through the public lookup in the given language.
juce::String lookUp(Table table, int id, XLanguage language = XLANGUAGE_ENGLISH)
{
    // Returns a copy rather than the reference the lookup gives, so the result does not depend on
    // later language changes.
    juce::String text;
    switch (table)
    {
        case Table::label:
            // The text must be read between the two language calls. Afterwards the class is always
            // back in English, whatever was set before, so a caller cannot keep another language
            // current across a call.
            XLabelText::XsetLanguage(language);
            text = XLabelText::XgetLabel(static_cast<XLabelTextID>(id));
            XLabelText::XsetLanguage(XLANGUAGE_ENGLISH);
            break;
        case Table::message:
            XLiteral::XsetLanguage(language);
            text = XLiteral::XgetString(static_cast<XLiteralID>(id));
            XLiteral::XsetLanguage(XLANGUAGE_ENGLISH);
            break;
        case Table::tooltip:
            XTooltips::XsetLanguage(language);
            text = XTooltips::XgetString(static_cast<XTooltipsID>(id));
            XTooltips::XsetLanguage(XLANGUAGE_ENGLISH);
            break;
    }
    return text;
}

// Needed where an expected text with accented letters is put together from plain bytes. The length
// passed is the number of bytes, not of characters.
juce::String utf8(const std::string& text)
{
    return juce::String::fromUTF8(text.c_str(), static_cast<int>(text.size()));
}

// Both ends are included: range(367, 370) gives four ids. A first id above the last gives an empty
// set.
std::set<int> range(int first, int last)
{
    std::set<int> ids;
    for (int id = first; id <= last; ++id)
        ids.insert(id);
    return ids;
}

// Takes ranges, named sets and braced lists side by side; a single row is written as { 818 }. Ids
// that occur in more than one part are kept once.
std::set<int> unite(std::initializer_list<std::set<int>> parts)
{
    std::set<int> all;
    for (const std::set<int>& part : parts)
        all.insert(part.begin(), part.end());
    return all;
}

// Ids in the second set that are not in the first are ignored. The lists of untranslated rows rely
// on this: range(712, 954) covers row 843, which has no English text to begin with.
std::set<int> minus(const std::set<int>& from, const std::set<int>& removed)
{
    std::set<int> rest;
    for (int id : from)
        if (removed.count(id) == 0)
            rest.insert(id);
    return rest;
}

// Label rows without any text. Ten are blank by design; rows 808 to 816 and 818 have no text
// either, which is what makes 976 of the 996 rows carry English.
std::set<int> labelRowsWithoutText()
{
    // The parts hold 10 + 9 + 1 = 20 rows, and 996 - 20 = 976. Row 817 is left out on purpose
    // between the last two parts: it must have a text.
    return unite({ { 107, 108, 110, 125, 157, 158, 169, 303, 843, 995 }, range(808, 816), { 818 } });
}

// Message rows without any text: five blank by design, and the unused rows 367 to 370 and
// 374 to 380.
std::set<int> messageRowsWithoutText()
{
    // These are 5 + 4 + 7 = 16 rows, which leaves 496 - 16 = 480 with English. Taking off the 10
    // rows that name products gives the 470 the counts below expect.
    return unite({ { 171, 212, 219, 297, 438 }, range(367, 370), range(374, 380) });
}

// Message rows whose texts name products and web addresses: our own wording, not counted with
// the 470 texts of the other rows.
const std::set<int> C_messageProductRows = { 23, 61, 79, 112, 294, 363, 411, 470, 479, 493 };

// Asks the public lookup, not the stored cells. When filledRows passes this set on for the English
// column, the column test therefore compares the lookup with the raw data.
std::set<int> rowsWithEnglish(Table table)
{
    std::set<int> ids;
    for (int id = 0; id < tableRows(table); ++id)
        if (lookUp(table, id).isNotEmpty())
            ids.insert(id);
    return ids;
}

// Ties one row to the texts expected in its language columns. Tests use it in two ways: to check
// those cells exactly, and to exempt them from the general rules for translations.
struct TellingRow
{
    Table table;
    int id;
    // Indexed by language, with English first. An empty string and a null pointer mean different
    // things: "" demands an empty cell, while nullptr leaves the cell to the general checks.
    const char* cells[C_numberOfLanguages];
};

// Every row that carries a translation, with what it shows: partial translations, translations
// equal to the English text, blanks, tabs, quotes and line breaks per language. A null cell is
// one whose text is not pinned here.
const TellingRow C_tellingRows[] = {
    { Table::label, 0, { "Network View", "网络模式", "網絡模式", "Netzwerk", "", "Vue Réseau", "Visualización Red" } },
    { Table::label, 6, { "About", nullptr, nullptr, "About", "", nullptr, nullptr } },
    { Table::label, 35, { "Clear", "", "", "", "", "Effacer", "Borrar" } },
    { Table::label, 274, { "Under ONLINE mode\nSelection Not Available", "在在线模式\n选择不可用", "在在線模式\n選擇不可用", "Im ONLINE Modus\nAuswahl nicht verfügbar", "",
                           "Mode ONLINE activé\nSélection non disponible", "En Modo ONLINE\nSelección No Disponible " } },
    { Table::label, 569, { "Company :", "公司名称：", "公司名稱：", "Firmen :", "Firma : ", "Société :", "Empresa :" } },
    { Table::label, 675, { "    WARNING       Device Physical card configuration does not match with Design.", "\t警告！！！！ 设备物理卡配置与设计不匹配！",
                           "\t警告！！！！ 設備物理卡配置與設計不匹配！", "WARNUNG ! ! ! Kartenkonfiguration des physikalischen Geräts stimmt nicht mit Ihrem Design überein!", "",
                           "ATTENTION !!! La configuration de carte de l'appareil physique ne correspond pas au Design !",
                           "¡¡¡Atención!!! La configuración de la tarjeta de Dispositivo Físico no coincide con el Diseño" } },
    { Table::label, 757, { "Download Latest\nSoftware", "下载最新\n软件", "", "Lade aktuellste \nSoftware", "", "", "" } },
    { Table::label, 962, { "Bluetooth Configuration", "", "", "", "", "", "" } },
    { Table::label, 995, { "", "", "", "", "", "", "" } },

    { Table::message, 0, { "Please select the project file to open.", "请选择项目", "請選擇項目", "Bitte wählen Sie das Projekt aus, das geöffnet werden soll", "",
                           "Veuillez sélectionner le fichier de Projet à ouvrir.", "Por favor, seleccione el archivo de proyecto que desea abrir" } },
    { Table::message, 2, { "Invalid Project File. Cannot Open. Please retry with a different file.", "无效的项目文件.无法打开.请重试使用不同的文件。",
                           "無效的項目文件.無法打開.請重試使用不同的文件。", "Ungültige Datei! Bitte versuchen Sie es mit einer anderen Datei ", "",
                           "Fichier de Projet corrompu. Ouverture impossible. Réessayez avec un autre fichier",
                           "¡Archivo de Proyecto no válido! No puede abrirse. Por favor, inténtelo con otro archivo" } },
    { Table::message, 12, { "Device \"", "设备 \"", "設備 \"", "Gerät \"", "", "Appareil \"", "Dispositivo \"" } },
    { Table::message, 15, { "\" is NOT mapped to a physical device Yet. please map device to a physical device.", "\" 未映射到物理设备.请映射到物理设备.",
                            "\" 未映射到物理設備.請映射到物理設備.",
                            "\" ist keinem physikalischem Gerät zugewiesen! Bitte weisen Sie diesem Geät ein physikalisches Gerät zu.", "",
                            "\" n'est PAS encore mappé à un Appareil physique ! Veuillez effectuer ce mapping. ",
                            " ¡NO está mapeado aún a un dispositivo físico! Por favor mapee el dispositivo a un dispositivo físico." } },
    { Table::message, 72, { "\nWarning Detected\n\n", "\n预警检测\n", "\n預警檢測\n", "\nWarnung erkannt!!! \n\n", "", "\nAlerte détectée !!!\n\n", "\n¡¡¡Alarma detectada!!!\n\n" } },
    { Table::message, 164, { " has reached the maximum: ", "已达到最大：", "已達到最大：", " hat das maximum erreicht: ", "", "a atteint le maximum :", " ha alcanzado el máximo:" } },
    { Table::message, 171, { "", "", "", "", "", "", "" } },
    { Table::message, 202, { "Vuze", "", "", "", "", "", "" } },
    { Table::message, 213, { "Invalid Firmware File Type. (Expected->Actual) : ", "无效的固件文件类型 : ", "無效的固件文件類型 : ",
                             "Ungültiger Firmware Dateityp. (Erwartet->vorgefunden) :", "", "Type de fichier de Firmware incorrect. (Attendu-> Trouvé) : ",
                             "Tipo de archivo de firmware no válido. (Esperado->Actual) :" } },
    { Table::message, 254, { "Upgrade failure: System Error.", "升级失败：系统错误！", "升級失敗：系統錯誤！", "Upgrade Fehler - System Error.", "", "",
                             "Fallo de actualización: ¡Error de Sistema." } },

    { Table::tooltip, 0, { "Device not Online.", "设备不在线.", "設備不在線.", "Gerät nicht Online.", "", "Appareil pas Online.", "¡Dispositivo no OnLine." } },
    { Table::tooltip, 1, { "Device not Ready.", "设备未准备.", "設備未準備.", "noch kein Projekt hochgeladen.", "", "Aucun Projet chargé .", "¡Dispositivo no Preparado." } },
    { Table::tooltip, 3, { "Device not login.", "设备未登录.", "設備未登錄.", "Passwortschutz.", "", "Protection par mot de passe .", "¡Dispositivo protegido con contraseña." } },
    { Table::tooltip, 21, { "Arrange opened windows in Tile mode\n(Available only when opened windows is less than or equal to 4)", "平铺打开的窗口\n(打开的窗口小于或等于4)",
                            "平鋪打開的窗口\n(打開的窗口小於或等於4)", "Offene Fenster nebeneinander anordnen\n(Nur möglich wenn vier oder weniger Fenster geöffnet sind)", "",
                            "Disposer les fenêtre ouvertes en mode Superposition\n(Uniquement disponible lorsque le nombre de fenêtre ouvertes ne dépasse pas 4  ",
                            "Organizar las ventanas abiertas en modo Mosaico\n(Disponible cuando el número de ventanas abiertas es menor o igual a 4" } },
    { Table::tooltip, 24, { "Detected outdated firmware version, may still be compatible with the software, recommend to upgrade device firmware.\n",
                            "检测到过期的固件版本，可能仍然与软件兼容，建议升级设备固件！\n", "檢測到過期的固件版本，可能仍然與軟件兼容，建議升級設備固件！\n",
                            "Veraltete Firmware erkannt! Wahrscheinlich noch kompatibel mit der Software, es wird jedoch ein Firmware Upgrade empfolen!\n", "",
                            "Version de firmware périmée ! Peut-être encore compatible avec le logiciel, mais mise à jour du firmware de l'appareil recommandée",
                            "Detectada una versión no actualizada de firmware, puede seguir siendo compatible con el software, se recomienda actualizar el firmware del dispositivo" } },
    { Table::tooltip, 33, { "Drag and drop preset to scheduler editor", nullptr, nullptr, nullptr, "", "Glissez/déposez le Preset dans le Scheduler Editor",
                            "Agarrar y arrastrar preset al editor de programación" } },
    { Table::tooltip, 38, { "Maximize Window", "最大化窗口", "", "Fenster maximieren", "", "", "" } },
    { Table::tooltip, 39, { "Resume Window", "恢复窗口", "恢復窗口", "Resume Window", "", "", "" } },
};
} // namespace

TEST(TextTableContent, EnglishColumnHoldsATextInEveryRowButTheBlankOnes)
{
    const std::set<int> labels = rowsWithEnglish(Table::label);
    // The size states the expected number outright and the set comparison names the rows. Together
    // they also catch a row list that was edited to match wrong data.
    EXPECT_EQ(labels.size(), 976u);
    EXPECT_EQ(labels, minus(range(0, 995), labelRowsWithoutText()));

    const std::set<int> messages = rowsWithEnglish(Table::message);
    // The product rows are taken out for the count only; the comparison of the whole set below
    // still requires them to have a text.
    EXPECT_EQ(minus(messages, C_messageProductRows).size(), 470u);
    EXPECT_EQ(messages, minus(range(0, 495), messageRowsWithoutText()));

    const std::set<int> tooltips = rowsWithEnglish(Table::tooltip);
    // 237 is the full size of the tooltip table, so the count alone proves that no row is blank
    // and no set comparison is needed.
    EXPECT_EQ(tooltips.size(), 237u);
}

TEST(TextTableContent, BlankRowsAreEmptyInEveryLanguage)
{
    struct Blank
    {
        Table table;
        std::set<int> ids;
    };
    for (const Blank& blank : { Blank { Table::label, labelRowsWithoutText() }, Blank { Table::message, messageRowsWithoutText() } })
        for (int id : blank.ids)
            for (int language = 0; language < C_numberOfLanguages; ++language)
            {
                // The raw check finds a stray translation in a blank row. The lookup check below
                // shows that falling back to an English cell that is empty too gives an empty text
                // and not the text for unknown ids.
                EXPECT_EQ(rawCell(blank.table, id, language), "") << tableName(blank.table) << " " << id << " language " << language;
                EXPECT_EQ(lookUp(blank.table, id, static_cast<XLanguage>(language)), juce::String())
                    << tableName(blank.table) << " " << id << " language " << language;
            }
}

namespace
{
/** Rows of a table that hold a text in the given language column, as the tables are meant to be
    filled: every other cell of the column is empty and reads as English. */
std::set<int> filledRows(Table table, int language)
{
    // Label and message columns are worked out from the English rows, so a row without English can
    // never be expected to hold a translation.
    const std::set<int> english = rowsWithEnglish(table);
    // With English answered here, the switches below deal with translations only.
    if (language == XLANGUAGE_ENGLISH)
        return english;
    switch (table)
    {
        case Table::label:
        {
            // The English rows less those a column leaves untranslated.
            const std::set<int> chinese = unite({ { 35, 103, 132, 133, 137, 159, 603, 722, 954 }, range(957, 959), range(961, 994) });
            switch (language)
            {
                // The shared Chinese list takes out 9 + 3 + 34 = 46 rows, all of which have
                // English, so 976 - 46 = 930 cells remain.
                case XLANGUAGE_SIMPLIFIED_CHINESE: return minus(english, chinese);
                // Row 757 has a Simplified but no Traditional Chinese text, which makes this
                // column one shorter: 929.
                case XLANGUAGE_TRADITIONAL_CHINESE: return minus(english, unite({ chinese, { 757 } }));
                case XLANGUAGE_GERMAN:
                    // The parts name 212 rows, but row 843 in the last range has no English
                    // anyway, so 211 are really taken out: 976 - 211 = 765.
                    return minus(english, unite({ { 35 }, range(51, 53), range(55, 59), { 103, 132, 133, 137, 153, 155, 156, 345, 484 }, range(594, 603),
                                                  range(630, 641), { 655, 657, 658 }, range(661, 663), { 674, 722 }, range(789, 795), range(825, 827),
                                                  range(841, 994) }));
                // The only Italian cell in the three tables; the message and tooltip branches give
                // an empty set for this language.
                case XLANGUAGE_ITALIAN: return { 569 };
                case XLANGUAGE_FRENCH:
                    // Of the 9 + 7 + 243 + 38 = 297 rows named, 11 are blank in English already
                    // (808 to 816, 818 and 843), so 286 are taken out and 690 remain. Rows 955 and
                    // 956, between the two long ranges, are translated.
                    return minus(english, unite({ { 103, 132, 133, 137, 153, 155, 156, 344, 396 }, range(597, 603), range(712, 954), range(957, 994) }));
                case XLANGUAGE_SPANISH:
                    // Differs from French only in the single rows: 313 takes the place of 344 and
                    // 396. That is one row fewer, so 691 cells remain.
                    return minus(english, unite({ { 103, 132, 133, 137, 153, 155, 156, 313 }, range(597, 603), range(712, 954), range(957, 994) }));
                default: return {};
            }
        }
        case Table::message:
        {
            // By ranges of rows; the rows that name products stay English only.
            std::set<int> rows;
            // Blank rows and product rows are gone before the bands below apply, so a band may run
            // across them: row 171 lies in the first band but never reaches it.
            for (int id : minus(english, C_messageProductRows))
            {
                // Holds the column numbers in which this one row has a translation. It starts out
                // empty, so rows above 472, which no band covers, stay English only.
                std::set<int> languages;
                if (id <= 280)
                {
                    // The first band starts from all translated columns except 4, Italian; the
                    // exceptions then replace the whole set and do not just remove from it. For
                    // German, 274 rows enter the band and 12 lose column 3, leaving 262.
                    languages = { 1, 2, 3, 5, 6 };
                    if (id == 201 || id == 221)
                        languages = { 1, 2 };
                    else if (id >= 202 && id <= 204)
                        languages = {};
                    else if (id == 217)
                        languages = { 3, 5, 6 };
                    else if ((id >= 228 && id <= 231) || id == 233 || id == 235 || id == 259)
                        languages = { 1, 2, 5, 6 };
                    else if (id == 254)
                        languages = { 1, 2, 3, 6 };
                }
                else if (id <= 400)
                {
                    // The middle band has no French or Spanish at all. For German 106 rows enter,
                    // and the six rows listed next drop out, so 100 remain; with the 262 of the
                    // first band that makes 362.
                    languages = { 1, 2, 3 };
                    if (id == 290 || id == 312 || id == 313 || id == 315 || id == 360 || id == 361)
                        languages = { 1, 2 };
                    else if (id == 397)
                        languages = { 3 };
                }
                else if (id <= 472)
                    languages = { 1, 2 };
                // The outer function asks for one column at a time, so the row counts only if its
                // set includes that column.
                if (languages.count(language) != 0)
                    rows.insert(id);
            }
            return rows;
        }
        case Table::tooltip:
            switch (language)
            {
                // Tooltip columns are written as plain ranges without taking the English rows into
                // account, which works because every tooltip row has English. 0 to 220 are 221
                // rows.
                case XLANGUAGE_SIMPLIFIED_CHINESE: return range(0, 220);
                case XLANGUAGE_TRADITIONAL_CHINESE: return minus(range(0, 220), { 38 });
                // Takes 5 + 3 + 4 + 2 = 14 rows out of the 194 in the range, which leaves 180.
                case XLANGUAGE_GERMAN: return minus(range(0, 193), unite({ { 72, 115, 118, 143, 144 }, range(157, 159), range(163, 166), { 170, 179 } }));
                case XLANGUAGE_FRENCH:
                case XLANGUAGE_SPANISH: return range(0, 33);
                default: return {};
            }
    }
    return {};
}

/** The cell of the telling rows, or nullptr where they do not pin it. */
const char* tellingCell(Table table, int id, int language)
{
    // Returns nullptr both when the row is not in the list and when its cell is left open, so the
    // caller handles the two alike. A cell pinned as empty gives a pointer to "", which is not
    // null.
    for (const TellingRow& row : C_tellingRows)
        if (row.table == table && row.id == id)
            return row.cells[language];
    return nullptr;
}

// Counts blanks and tabs only, so a text that opens with a line break has no leading blanks here;
// line breaks are counted separately. A text made up of blanks is returned whole, as npos then
// serves as the length.
std::string leadingBlanks(const std::string& text)
{
    return text.substr(0, text.find_first_not_of(" \t"));
}

// Line breaks belong to the tail here, unlike at the start: for a text that ends in "online.\n \n
// " the result is "\n \n ". When the last character is not a blank, substr starts at the end of
// the text and gives an empty string.
std::string trailingBlanks(const std::string& text)
{
    const size_t last = text.find_last_not_of(" \t\n");
    // Without this case a text of nothing but blanks would depend on npos + 1 wrapping round to 0.
    return last == std::string::npos ? text : text.substr(last + 1);
}
} // namespace

TEST(TextTableContent, EveryColumnHoldsATextExactlyInTheRowsItTranslates)
{
    // How many cells of each column hold a text; the message counts leave out the rows that
    // name products, which stay English only.
    const std::map<Table, std::vector<size_t>> counts = {
        { Table::label, { 976, 930, 929, 765, 1, 690, 691 } },
        { Table::message, { 470, 444, 444, 362, 0, 268, 269 } },
        { Table::tooltip, { 237, 221, 220, 180, 0, 34, 34 } },
    };
    for (Table table : { Table::label, Table::message, Table::tooltip })
        for (int language = 0; language < C_numberOfLanguages; ++language)
        {
            // The rows expected come from the row lists, while the rows found come from the stored
            // cells; the lookup would hide an empty cell behind its English text.
            const std::set<int> expected = filledRows(table, language);
            std::set<int> filled;
            for (int id = 0; id < tableRows(table); ++id)
                if (!rawCell(table, id, language).empty())
                    filled.insert(id);
            // Works in both directions: a lost translation and one added to a row that should stay
            // English both make the sets differ.
            EXPECT_EQ(filled, expected) << tableName(table) << " language " << language;
            // Only the English count changes through this, from 480 to 470, as the translated
            // message columns are not expected to hold product rows.
            const size_t counted = table == Table::message ? minus(filled, C_messageProductRows).size() : filled.size();
            // The counts are written down separately from the row lists, so a list changed
            // together with the data still has to agree with a fixed number.
            EXPECT_EQ(counted, counts.at(table)[static_cast<size_t>(language)]) << tableName(table) << " language " << language;
        }
    // The counts above leave these rows out, so their translated cells are checked one by one
    // here, with the row and language named on failure.
    for (int id : C_messageProductRows)
        for (int language = 1; language < C_numberOfLanguages; ++language)
            EXPECT_EQ(rawCell(Table::message, id, language), "") << "message " << id << " language " << language;
}

TEST(TextTableContent, TranslationsKeepWhatJoinedTextsRelyOn)
{
    // Texts are joined to names, numbers and other texts at run time, and shown in boxes laid out
    // by line: a translation keeps the English text's blanks at both ends, its line breaks, its
    // double quotes and its percent signs. The telling rows are kept as they are, quirks included.
    for (Table table : { Table::label, Table::message, Table::tooltip })
        for (int id = 0; id < tableRows(table); ++id)
        {
            // Raw cells are compared because the lookup would return the English text for an empty
            // cell, and comparing that with itself proves nothing.
            const std::string english = rawCell(table, id, XLANGUAGE_ENGLISH);
            for (int language = 1; language < C_numberOfLanguages; ++language)
            {
                const std::string text = rawCell(table, id, language);
                // Empty cells read as English and need no check. Pinned cells are skipped because
                // some break the rules: message 72 ends in two line breaks in English but in one
                // in Chinese. Cells left open in a telling row, such as the Chinese ones of label
                // 6, are still checked.
                if (text.empty() || tellingCell(table, id, language) != nullptr)
                    continue;
                const std::string where = std::string(tableName(table)) + " " + std::to_string(id) + " language " + std::to_string(language);
                EXPECT_EQ(leadingBlanks(text), leadingBlanks(english)) << where;
                EXPECT_EQ(trailingBlanks(text), trailingBlanks(english)) << where;
                // Only the number of each character is compared, so a translation may move them
                // within the sentence. Counting bytes is enough, because these three are ASCII and
                // never occur inside a longer UTF-8 character.
                for (char kept : { '\n', '"', '%' })
                    EXPECT_EQ(std::count(text.begin(), text.end(), kept), std::count(english.begin(), english.end(), kept)) << where << " '" << kept << "'";
                // A broken byte sequence could pass the comparisons above, which look only at
                // blanks and a few ASCII characters.
                EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(text.c_str(), static_cast<int>(text.size()))) << where;
            }
        }
}

TEST(TextTableContent, RowsThatShareAnEnglishTextDifferWhereTheirRowsMeanDifferentThings)
{
    // "Meters" is a category of DSP modules in row 65 and of panel controls in row 76; "Loading
    // 3rd Party Config" is a device transfer in row 489 and the upload of the IO-card set-up in 832.
    for (int language : { XLANGUAGE_SIMPLIFIED_CHINESE, XLANGUAGE_TRADITIONAL_CHINESE })
    {
        // If both cells were empty they would be equal, so this also requires at least one of the
        // two rows to be translated.
        EXPECT_NE(rawCell(Table::label, 65, language), rawCell(Table::label, 76, language)) << language;
        // In Chinese the two rows share one wording, just as they do in English.
        EXPECT_EQ(lookUp(Table::label, 489, static_cast<XLanguage>(language)), lookUp(Table::label, 832, static_cast<XLanguage>(language))) << language;
    }
    // In French and Spanish row 832 lies in the untranslated range 712 to 954 and reads as
    // English, while row 489 has a text of its own. In German both rows are translated. Only the
    // lookup shows the difference a user would see.
    for (int language : { XLANGUAGE_GERMAN, XLANGUAGE_FRENCH, XLANGUAGE_SPANISH })
        EXPECT_NE(lookUp(Table::label, 489, static_cast<XLanguage>(language)), lookUp(Table::label, 832, static_cast<XLanguage>(language))) << language;
}

TEST(TextTableContent, TellingRowsHoldEveryCellExactly)
{
    for (const TellingRow& row : C_tellingRows)
        for (int language = 0; language < C_numberOfLanguages; ++language)
        {
            // An open cell has nothing to compare with, and it must be skipped before the code
            // below reads its first character.
            if (row.cells[language] == nullptr)
                continue;
            // This checks the stored cell itself, so a translation that has gone missing is found
            // here even though the lookup would still give a sensible text.
            EXPECT_EQ(rawCell(row.table, row.id, language), row.cells[language]) << tableName(row.table) << " " << row.id << " language " << language;

            // What a program sees: the cell, or English where the cell is empty.
            const char* expected = *row.cells[language] != 0 ? row.cells[language] : row.cells[0];
            // For label 35 in German the cell is "" and the expected text is "Clear". For message
            // 171 the English cell is empty as well, so the expected text is empty.
            EXPECT_EQ(lookUp(row.table, row.id, static_cast<XLanguage>(language)), juce::String::fromUTF8(expected))
                << tableName(row.table) << " " << row.id << " language " << language;
        }
}

TEST(TextTableContent, BlanksLineBreaksTabsAndQuotesAreKept)
{
    // One or two rows of each kind per table: a rewrite of the data that trims blanks, folds
    // line breaks or loses an escaped quote shows in them.
    struct Exact
    {
        Table table;
        int id;
        const char* english;
    };
    // Some blanks sit inside the text: three on each side of "Zoom" in label 346, two after the
    // first sentence in message 163. Literals split over several source lines are joined without a
    // break, so only the written \n count as line breaks.
    const Exact cases[] = {
        { Table::label, 161, "Data Mem " },
        { Table::label, 525, " Startup" },
        { Table::label, 346, "-   Zoom   +" },
        { Table::label, 184, "You can Drag & Drop single or multiple IO points to connect up Dante flow.\n\nOr you can click on the matrix point to connect or disconnect flow" },
        { Table::label, 624, "FIRMWARE UPDATE IN PROGRESS.\nThis may take up to 10 minutes.\nDO NOT power off the device. When complete,\ndevice will come back online.\n \n " },
        { Table::label, 499, "Change 3rd Party Control Object Name : \"" },
        { Table::label, 517, "Start \"Network View\"" },

        { Table::message, 30, "Error removing device : " },
        { Table::message, 174, "     Loading DSP Device " },
        { Table::message, 181, "\n           --> to Physical Device " },
        { Table::message, 163, "Signal loop has been detected.  Cannot add in such link." },
        { Table::message, 8, "\n\nError Setting Project ONLINE:\n\nPlease fix the following error and retry.\n\n" },
        { Table::message, 269, "  - To add items into the list, drag and drop control component from device control panel into this list.\n"
                               "  - To change the 3rd party control object name, just click on the name and type over it.\n"
                               "  - To Delete an item, press the Delete button at the end of the row." },
        { Table::message, 172, "Detected that all DSP devices has the same design as physical devices. But parameter settings may be different. "
                               "Do You want to reload the devices with project parameters?\n\n\"YES\"-\n         This option will overwrite the parameters "
                               "setting on your devices.\n    --- WARNING --- This option will lose the existing parameter setting on device.\n\n\"NO\"-\n"
                               "         This option will start ONLINE mode without loading in the parameters.\n         Will use the existing parameters "
                               "from devices.\n\n\"Cancel\"-\n         Abort this operation." },
        { Table::message, 13, "\" is NOT ONLINE, will skip loading this device." },

        { Table::tooltip, 84, "DSP processing resource usage (MIPS) in core " },
        { Table::tooltip, 183, "This module represent the physical control input card. You can connect the control channel to Control Input module.\n\n"
                               "Note: that each channel can only be connected to one and only one other channel." },
        { Table::tooltip, 25, "Detected firmware version is NOT compatible with the software, please upgrade device firmware.\n" },
    };
    for (const Exact& c : cases)
    {
        // The stored cell and the lookup are both compared, which shows whether a lost blank was
        // lost in the data or on the way out through juce::String.
        EXPECT_EQ(rawCell(c.table, c.id, XLANGUAGE_ENGLISH), c.english) << tableName(c.table) << " " << c.id;
        EXPECT_EQ(lookUp(c.table, c.id), juce::String::fromUTF8(c.english)) << tableName(c.table) << " " << c.id;
    }
}

TEST(TextTableContent, RowsTheProgramsLookUpCarryTheirTexts)
{
    struct Used
    {
        Table table;
        int id;
        const char* english;
    };
    // Texts are listed by id even when they repeat: 489 and 832 have the same wording, but each
    // row must hold it. Where a program compares a property value with such a text, a change in
    // wording here would change how the comparison turns out.
    const Used cases[] = {
        // Progress notices of device transfers.
        { Table::label, 256, "Reading Current Value" },
        { Table::label, 257, "Loading Netlist" },
        { Table::label, 258, "Reading Netlist" },
        { Table::label, 259, "Loading Schematic" },
        { Table::label, 260, "Reading Schematic" },
        { Table::label, 261, "Loading Preset" },
        { Table::label, 262, "Reading Preset" },
        { Table::label, 279, "Load Mini Panel" },
        { Table::label, 280, "Reading Mini Panel" },
        { Table::label, 281, "Loading File" },
        { Table::label, 282, "Reading File" },
        { Table::label, 488, "Reading 3rd Party Config" },
        { Table::label, 489, "Loading 3rd Party Config" },
        { Table::label, 623, "Loading and Verifying Firmware" },
        { Table::label, 697, "Loading Project Group List" },
        { Table::label, 832, "Loading 3rd Party Config" },
        // Property values compared against the edited text, and fixed names.
        { Table::label, 269, "Disable" },
        { Table::label, 721, "Enable as Master" },
        { Table::label, 615, "Modify Config" },
        { Table::label, 846, "Load Coefficients" },
        { Table::label, 780, "Act as action button" },
        { Table::label, 781, "Act as toggle button" },
        { Table::label, 60, "Unknown" },
        { Table::label, 652, "Invalid Preset" },
        { Table::label, 696, "Last Power Off Value" },
        // Lines of the note about a missing custom driver.
        { Table::label, 24, "Manufacturer :" },
        { Table::label, 405, "Description :" },
        { Table::label, 935, "Create Date :" },
        // Registration of described protocols.
        { Table::message, 236, "Another control protocol has been registered to the same IP address. Protocol registration aborted. Control may not work on device IP:" },
        { Table::message, 237, "Cannot connect to the device at " },
        { Table::message, 238, "\n This could be because the TCP connection is being held by another application. Please exit any other control applications and retry." },
        { Table::message, 239, "Cannot start UDP server at IP port:" },
    };
    // Only the lookup is asked, and in English, since that is the text the listed uses depend on.
    for (const Used& c : cases)
        EXPECT_EQ(lookUp(c.table, c.id), juce::String::fromUTF8(c.english)) << tableName(c.table) << " " << c.id;
}

TEST(TextTableContent, MessagePiecesJoinWithValuesAsSentences)
{
    // Callers concatenate the pieces and the values without adding anything, so the blanks
    // and quotes around a value must come from the pieces themselves.
    auto message = [](int id, XLanguage language = XLANGUAGE_ENGLISH) { return lookUp(Table::message, id, language); };

    // Row 12 ends with the opening quote and row 15 begins with the closing one, so the name
    // between them is passed without quotes.
    EXPECT_EQ(message(12) + "Mixer 1" + message(15),
              "Device \"Mixer 1\" is NOT mapped to a physical device Yet. please map device to a physical device.");
    // The Spanish tail starts with a blank, not a quote: the name stays unclosed.
    EXPECT_EQ(message(12, XLANGUAGE_SPANISH) + "Mixer 1" + message(15, XLANGUAGE_SPANISH),
              utf8("Dispositivo \"Mixer 1 ¡NO está mapeado aún a un dispositivo físico! Por favor mapee el dispositivo a un dispositivo físico."));
    // Three pieces surround two values: row 234 has a blank at both ends, and the line breaks
    // after the device name come from the start of row 235.
    EXPECT_EQ(message(233) + "192.168.1.20" + message(234) + "Amp 2" + message(235),
              "Device Config IP address 192.168.1.20 is being used by device Amp 2\n\nPlease enter another IP Address.");
    // 50 * 1024 * 1024 is 52428800, so the size used here is one byte over 50 MB. No blank
    // separates the number from "Bytes", because row 462 does not start with one.
    EXPECT_EQ(message(461) + "52428801" + message(462),
              "Warning : Project file size : 52428801Bytes is larger than system supoorted backup size 50MB. Please backup project file manually.");
    // The line breaks after both numbers are added by the caller here. Row 164 starts with a
    // blank, which therefore shows at the beginning of the second line.
    EXPECT_EQ(message(65) + "4100" + "\n" + message(164) + "4096" + "\n",
              "Parameter count exceed system limit. Count is: 4100\n has reached the maximum: 4096\n");
    // The blank before 300 is the end of row 403 and the one after it is the start of row 404;
    // trimming either row would run the number into a word.
    EXPECT_EQ(message(403) + "300" + message(404),
              "Number of coefficient data is : 300 which is larger than the max number of Tap defined in FIR filter. "
              "Either increase the number of Tap or decrease the number of coefficients in file.");
}

TEST(TextTableContent, EighteenLabelTextsAreSharedByTwoRows)
{
    // Rows that share an English text are distinct rows; a row written twice or a list
    // shifted by one shows up as a different number of shared texts.
    std::map<juce::String, std::vector<int>> rowsByText;
    // Ids are visited in rising order, so the lists of rows compared at the end are sorted without
    // further work.
    for (int id = 0; id < 996; ++id)
    {
        // Blank rows are left out below. Otherwise the 20 of them would gather under one empty
        // text and break the limit of two rows per text.
        const juce::String text = lookUp(Table::label, id);
        if (text.isNotEmpty())
            rowsByText[text].push_back(id);
    }
    int shared = 0;
    for (const auto& entry : rowsByText)
    {
        // With no text used more than twice, the number of shared texts is exact: 976 rows and 18
        // pairs mean 958 different texts.
        EXPECT_LE(entry.second.size(), 2u) << entry.first;
        if (entry.second.size() == 2)
            ++shared;
    }
    EXPECT_EQ(shared, 18);
    // Asking the map for a text that is not there adds an empty list, so a renamed row fails the
    // comparison instead of ending the test early. These lookups add entries, so they must come
    // after the loop that counts.
    EXPECT_EQ(rowsByText["Project"], (std::vector<int> { 4, 165 }));
    EXPECT_EQ(rowsByText["Meters"], (std::vector<int> { 65, 76 }));
    EXPECT_EQ(rowsByText["Loading 3rd Party Config"], (std::vector<int> { 489, 832 }));
    EXPECT_EQ(rowsByText["Create Copy"], (std::vector<int> { 899, 904 }));

    // The three message rows that share a text.
    for (int id : { 202, 203, 204 })
        for (int language = 0; language < C_numberOfLanguages; ++language)
            EXPECT_EQ(lookUp(Table::message, id, static_cast<XLanguage>(language)), "Vuze") << id << " language " << language;
}
