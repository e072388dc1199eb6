/*
 * Builds the XML of a workbook package's fixed parts as strings, everything but the worksheets
 * themselves. PackageParts calls one function for each part, and each takes what varies from the
 * same PackageFacts: the number of sheets, the folder, the program and the filtered ranges. The
 * parts refer to one another by part name and relationship id, so the numbering of sheets must
 * agree across the content types, the workbook and its relationships. Styles stands apart: cells
 * refer to its formats by position.
 */
#include "export/workbook_parts.h"

#include <ctime>

#include "export/workbook_cells.h"
#include "export/workbook_sheet.h"

namespace kova {

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelations = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRelations = "http://schemas.openxmlformats.org/package/2006/relationships";

// A text of the document properties: well-formed, escaped as a cell's text, then for XML.
std::string PropertyText(const std::string& bytes) {
  // The cell rules come first, so control characters are already plain _xHHHH_ text and the cut at
  // the cell limit is made before XML escaping lengthens the text; the other way round, the cut
  // could split an entity.
  std::string cell, xml;
  AppendCellText(bytes, cell);
  AppendXmlEscaped(cell, xml);
  return xml;
}

// Counts from 1. The name has no spaces or other characters that would need quotes, so Workbook
// can put it bare before the "!" of a range.
std::string SheetName(size_t n) { return "Sheet" + std::to_string(n); }

std::string ContentTypes(const PackageFacts& f) {
  std::string xml = kDeclaration;
  xml += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
         "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
         "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  // Each sheet needs its own entry, since the default for the xml extension says only
  // application/xml. The leading slash is added here because SheetPartName gives the name without
  // one.
  for (size_t n = 1; n <= f.sheets; ++n)
    xml += "<Override PartName=\"/" + SheetPartName(n) +
           "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  return xml + "</Types>";
}

// Targets are relative to the package root. The ids count within this part alone, so rId1 here
// does not clash with the rId1 of the workbook's relationships.
std::string PackageRelationships() {
  return std::string(kDeclaration) + "<Relationships xmlns=\"" + kPackageRelations + "\">" +
         "<Relationship Id=\"rId1\" Type=\"" + kRelations + "/officeDocument\" Target=\"xl/workbook.xml\"/>" +
         "<Relationship Id=\"rId2\" Type=\"" + kPackageRelations +
         "/metadata/core-properties\" Target=\"docProps/core.xml\"/>" +
         "<Relationship Id=\"rId3\" Type=\"" + kRelations +
         "/extended-properties\" Target=\"docProps/app.xml\"/></Relationships>";
}

std::string AppProperties(const PackageFacts& f) {
  return std::string(kDeclaration) +
         "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
         "<Application>" + PropertyText(f.program) + "</Application></Properties>";
}

std::string CoreProperties(const PackageFacts& f) {
  // The epoch stays as the value if the clock's time cannot be broken down, so the two date
  // properties are still well-formed. A four-digit year takes 20 characters and the ending null.
  char now[32] = "1970-01-01T00:00:00Z";
  const time_t t = time(nullptr);
  tm utc{};
  if (gmtime_r(&t, &utc) != nullptr) strftime(now, sizeof now, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(kDeclaration) +
         "<cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
         "<dc:title>" + PropertyText(f.folder) + "</dc:title>"
         "<dc:subject>ファイル一覧</dc:subject>"
         "<dc:description>" + PropertyText(f.program) + "</dc:description>"
         "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + now + "</dcterms:created>"
         "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + now + "</dcterms:modified>"
         "</cp:coreProperties>";
}

std::string Workbook(const PackageFacts& f) {
  std::string xml = std::string(kDeclaration) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" +
                    kRelations + "\"><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>";
  // Sheet n gets sheetId n and r:id rIdn; WorkbookRelationships must give that same id to the file
  // of sheet n, or the name would open another sheet.
  for (size_t n = 1; n <= f.sheets; ++n)
    xml += "<sheet name=\"" + SheetName(n) + "\" sheetId=\"" + std::to_string(n) + "\" r:id=\"rId" +
           std::to_string(n) + "\"/>";
  xml += "</sheets>";
  // Each filtered sheet's range, named as spreadsheets name the range of a filter.
  if (!f.filter_rows.empty()) {
    xml += "<definedNames>";
    // Entry i of filter_rows belongs to the sheet at index i. localSheetId counts from 0 but sheet
    // names from 1, so i = 0 with 101 rows gives localSheetId 0 and Sheet1!$A$1:$F$101. There must
    // be no more entries than sheets.
    for (size_t i = 0; i < f.filter_rows.size(); ++i)
      xml += "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"" + std::to_string(i) +
             "\" hidden=\"1\">" + SheetName(i + 1) + "!$A$1:$F$" + std::to_string(f.filter_rows[i]) +
             "</definedName>";
    xml += "</definedNames>";
  }
  return xml + "</workbook>";
}

// Targets are relative to the xl folder, so they leave out the "xl/" of SheetPartName; a change to
// the sheet file names has to be made in both places.
std::string WorkbookRelationships(const PackageFacts& f) {
  std::string xml = std::string(kDeclaration) + "<Relationships xmlns=\"" + kPackageRelations + "\">";
  for (size_t n = 1; n <= f.sheets; ++n)
    xml += "<Relationship Id=\"rId" + std::to_string(n) + "\" Type=\"" + kRelations +
           "/worksheet\" Target=\"worksheets/sheet" + std::to_string(n) + ".xml\"/>";
  // Styles take the first id after the sheets', so it cannot collide with one: with 3 sheets it is
  // rId4.
  xml += "<Relationship Id=\"rId" + std::to_string(f.sheets + 1) + "\" Type=\"" + kRelations +
         "/styles\" Target=\"styles.xml\"/>";
  return xml + "</Relationships>";
}

// The cell styles of CellStyle, in its order: 0 plain, 1 bold, 2 whole numbers (the built-in
// format 1, "0"), 3 dates, 4 times.
std::string Styles() {
  // A cell names its style by position in cellXfs, so a new xf belongs at the end, with its count
  // raised. Ids below 164 are kept for built-in number formats, hence 164 and 165 for the date and
  // time. The two fills are the ones spreadsheets expect in the first two places, though every
  // style here uses the first.
  return std::string(kDeclaration) + "<styleSheet xmlns=\"" + kMain + "\">" +
         "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy/mm/dd\"/>"
         "<numFmt numFmtId=\"165\" formatCode=\"hh:mm:ss\"/></numFmts>"
         "<fonts count=\"2\">"
         "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
         "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"5\">"
         "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
         "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
         "<xf numFmtId=\"1\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
         "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
         "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
         "</cellXfs>"
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
}

}  // namespace

std::string SheetPartName(size_t n) { return "xl/worksheets/sheet" + std::to_string(n) + ".xml"; }

// The worksheets are announced in these parts but not returned, so the caller has to add
// facts.sheets of them, named by SheetPartName from 1 up.
std::vector<PackagePart> PackageParts(const PackageFacts& facts) {
  return {
      {"[Content_Types].xml", ContentTypes(facts)},
      {"_rels/.rels", PackageRelationships()},
      {"docProps/app.xml", AppProperties(facts)},
      {"docProps/core.xml", CoreProperties(facts)},
      {"xl/workbook.xml", Workbook(facts)},
      {"xl/_rels/workbook.xml.rels", WorkbookRelationships(facts)},
      {"xl/styles.xml", Styles()},
  };
}

}  // namespace kova
