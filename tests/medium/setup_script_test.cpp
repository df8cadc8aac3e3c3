/*
 * Checks how the rows of a vendor's Setup.inf are read into a SetupScript and how wrong rows are
 * refused. ReadSetupScript gets the text and the product's lists of files and folders, returns
 * what it could read, and adds a message to the caller's list for each row it refuses; nothing is
 * thrown for a wrong row. The tests turn those messages into English and compare them word for
 * word. A last test covers the {app} placeholder, which reading leaves as it is.
 */
#include "engine/medium/setup_script.h"

#include <gtest/gtest.h>

#include "engine/text/language.h"

namespace zelph {
namespace {

// The product's name, its files and its folders, each path beginning with the product's folder.
// Rows of Setup.inf leave that folder out: Tools\Notes.exe stands for My Tool\Tools\Notes.exe.
const ProductLists kProduct{"My Tool",
                            {"My Tool\\App.exe", "My Tool\\Tools\\Notes.exe", "My Tool\\bin\\tool.exe", "My Tool\\redist\\vc.exe",
                             "My Tool\\Read Me.txt"},
                            {"My Tool", "My Tool\\Tools", "My Tool\\bin", "My Tool\\redist"}};

// Messages are put into words before comparing, so a failing test shows readable sentences and the
// wording itself is tested.
std::vector<std::string> Said(const std::vector<Message>& refusals)
{
    std::vector<std::string> said;
    for (const Message& refusal : refusals) said.push_back(English().Say(refusal));
    return said;
}

TEST(SetupScriptTest, EverySectionIsReadWithItsCommentsAndSpellingsAsTheProductHasThem)
{
    std::vector<Message> refusals;
    // The text begins with a UTF-8 byte order mark, which must not spoil the first row. A
    // semicolon after blanks starts a comment, as in the My Notes row, but the one inside a;b
    // belongs to the value. Section names and keys are accepted in any case.
    const SetupScript script = ReadSetupScript(
        "\xEF\xBB\xBF; a vendor's setup file\r\n"
        "[shortcuts]\r\n"
        "My Notes = tools/notes.exe /new   ; the product spells it Tools\\Notes.exe\r\n"
        "Read Me=\"Read Me.txt\"\r\n"
        "[Path]\r\n"
        "Add=bin\\\r\n"
        "Add=.\r\n"
        "[FileTypes]\r\n"
        ".MyDoc=My Tool Document|App.exe\r\n"
        "[Registry]\r\n"
        "InstallDir={app}\r\n"
        "Url=https://example.test/a;b\r\n"
        "[Run]\r\n"
        "AfterInstall=App.exe /welcome \"first run\"\r\n"
        "[Prerequisites]\r\n"
        "redist\\vc.exe=/install /quiet /norestart\r\n"
        "[Product]\r\n"
        "version=2026.12.20.1\r\n"
        "Publisher=Zelph Vendor Ltd.\r\n",
        kProduct, refusals);
    EXPECT_EQ(Said(refusals), std::vector<std::string>{});
    // The path comes back in the product's spelling: tools/notes.exe is found as Tools\Notes.exe,
    // with slash and case put right. The quotes around Read Me.txt keep its blank from ending the
    // program's name, and they are not part of the result.
    EXPECT_EQ(script.shortcuts, (std::vector<ExtraShortcut>{{"My Notes", {"Tools\\Notes.exe", "/new"}},
                                                            {"Read Me", {"Read Me.txt", ""}}}));
    // The backslash at the end of bin is dropped, and a single dot means the product's own folder,
    // kept as an empty string.
    EXPECT_EQ(script.pathFolders, (std::vector<std::string>{"bin", ""}));
    // Extensions are stored in lower case, so .MyDoc becomes .mydoc; the description keeps its
    // case.
    EXPECT_EQ(script.fileTypes, (std::vector<FileType>{{".mydoc", "My Tool Document", "App.exe"}}));
    EXPECT_EQ(script.values, (std::vector<ProductValue>{{"InstallDir", "{app}"}, {"Url", "https://example.test/a;b"}}));
    EXPECT_EQ(script.runAfter, (ProgramCall{"App.exe", "/welcome \"first run\""}));
    // A prerequisite row is the other way round from a shortcut: the program stands before the
    // equals sign and its arguments after it.
    EXPECT_EQ(script.prerequisites, (std::vector<ProgramCall>{{"redist\\vc.exe", "/install /quiet /norestart"}}));
    EXPECT_EQ(script.version, "2026.12.20.1");
    EXPECT_EQ(script.publisher, "Zelph Vendor Ltd.");
}

// Each wrong row is refused naming Setup.inf, its row and why, and the rows around it are still read.
TEST(SetupScriptTest, AWrongRowIsRefusedWithItsRowAndWhy)
{
    // Each case holds the rows to read and the one refusal expected, with rows counted from 1 and
    // section headings included. Names are compared without regard to case, so .MYDOC repeats
    // .mydoc, yet the message quotes them as written. My Tool is refused as a shortcut though no
    // row gave it before, because the product's own shortcut has that name. In UnknownSection only
    // the heading is refused, and the row below it is passed over without a message.
    const struct {
        const char* name;
        const char* rows;
        const char* said;
    } cases[] = {
        {"BeforeAnySection", "Add=bin", "Setup.inf row 1 (Add=bin) comes before the first section"},
        {"UnknownSection", "[Icons]\r\nA=App.exe", "Setup.inf row 1 ([Icons]) starts [Icons], a section Setup does not know"},
        {"NotNameValue", "[Registry]\r\njust words", "Setup.inf row 2 (just words) is not written as name=value"},
        {"ProgramNotInTheProduct", "[Shortcuts]\r\nOther=Other.exe",
         "Setup.inf row 2 (Other=Other.exe) names Other.exe, which is not a file of the product"},
        {"ProgramClimbingOut", "[Run]\r\nAfterInstall=..\\..\\Windows\\notepad.exe",
         "Setup.inf row 2 (AfterInstall=..\\..\\Windows\\notepad.exe) names ..\\..\\Windows\\notepad.exe, which is not a file of the product"},
        {"ProgramByFullPath", "[Prerequisites]\r\nC:\\redist\\vc.exe=/quiet",
         "Setup.inf row 2 (C:\\redist\\vc.exe=/quiet) names C:\\redist\\vc.exe, which is not a file of the product"},
        {"FolderOutside", "[Path]\r\nAdd=..\\Shared", "Setup.inf row 2 (Add=..\\Shared) names ..\\Shared, which is not a folder of the product"},
        {"FolderNotMade", "[Path]\r\nAdd=lib", "Setup.inf row 2 (Add=lib) names lib, which is not a folder of the product"},
        {"PathWithoutAdd", "[Path]\r\nbin", "Setup.inf row 2 (bin) is not written as Add=folder"},
        {"NotAnExtension", "[FileTypes]\r\nmydoc=Doc|App.exe", "Setup.inf row 2 (mydoc=Doc|App.exe) names mydoc, which is not a file name extension"},
        {"ExtensionWithABlank", "[FileTypes]\r\n.my doc=Doc|App.exe",
         "Setup.inf row 2 (.my doc=Doc|App.exe) names .my doc, which is not a file name extension"},
        {"TypeWithoutProgram", "[FileTypes]\r\n.mydoc=Doc",
         "Setup.inf row 2 (.mydoc=Doc) is not written as .extension=description|program"},
        {"ExtensionTwice", "[FileTypes]\r\n.mydoc=Doc|App.exe\r\n.MYDOC=Other|App.exe",
         "Setup.inf row 3 (.MYDOC=Other|App.exe) names .MYDOC a second time"},
        {"ShortcutTwice", "[Shortcuts]\r\nNotes=App.exe\r\nnotes=Tools\\Notes.exe",
         "Setup.inf row 3 (notes=Tools\\Notes.exe) names notes a second time"},
        {"ShortcutNamedAsTheProducts", "[Shortcuts]\r\nMy Tool=App.exe", "Setup.inf row 2 (My Tool=App.exe) names My Tool a second time"},
        {"ShortcutNameWindowsForbids", "[Shortcuts]\r\nA:B=App.exe",
         "Setup.inf row 2 (A:B=App.exe) has a name, \"A:B\", that has a character Windows forbids in names"},
        {"RunOtherThanAfterInstall", "[Run]\r\nBefore=App.exe", "Setup.inf row 2 (Before=App.exe) is not written as AfterInstall=program [arguments]"},
        {"RunTwice", "[Run]\r\nAfterInstall=App.exe\r\nAfterInstall=Tools\\Notes.exe",
         "Setup.inf row 3 (AfterInstall=Tools\\Notes.exe) names AfterInstall a second time"},
        {"ValueTwice", "[Registry]\r\nA=1\r\na=2", "Setup.inf row 3 (a=2) names a a second time"},
        {"VersionWithALetter", "[Product]\r\nVersion=3.1.4b",
         "Setup.inf row 2 (Version=3.1.4b) names 3.1.4b, which is not a version winget compares: one to four numbers joined by dots, such as 3.1.4"},
        {"VersionEndingWithADot", "[Product]\r\nVersion=3.1.", "Setup.inf row 2 (Version=3.1.) names 3.1., which is not a version winget compares: one to four numbers joined by dots, such as 3.1.4"},
        {"VersionOfFiveNumbers", "[Product]\r\nVersion=1.2.3.4.5", "Setup.inf row 2 (Version=1.2.3.4.5) names 1.2.3.4.5, which is not a version winget compares: one to four numbers joined by dots, such as 3.1.4"},
        {"VersionNumberTooLong", "[Product]\r\nVersion=1.1234567890", "Setup.inf row 2 (Version=1.1234567890) names 1.1234567890, which is not a version winget compares: one to four numbers joined by dots, such as 3.1.4"},
        {"PublisherOfOneLetter", "[Product]\r\nPublisher=Z", "Setup.inf row 2 (Publisher=Z) names a publisher of 1 characters, where winget takes 2 to 256"},
        {"ProductOtherThanVersionOrPublisher", "[Product]\r\nName=X", "Setup.inf row 2 (Name=X) is not written as Version=3.1.4 or Publisher=name"},
        {"UnclosedQuote", "[Shortcuts]\r\nNotes=\"Tools\\Notes.exe /x", "Setup.inf row 2 (Notes=\"Tools\\Notes.exe /x) is not written as name=program [arguments]"},
    };
    for (const auto& c : cases) {
        std::vector<Message> refusals;
        // A correct section is added after the wrong rows; finding its value last in the list
        // shows that reading went on past the refusal.
        const SetupScript script = ReadSetupScript(std::string(c.rows) + "\r\n[Registry]\r\nKept=yes\r\n", kProduct, refusals);
        // Comparing with a list of one also rules out a second message for the same mistake.
        EXPECT_EQ(Said(refusals), std::vector<std::string>{c.said}) << c.name;
        EXPECT_EQ(script.values.back(), (ProductValue{"Kept", "yes"})) << c.name << ": the rows after it are read";
    }
}

TEST(SetupScriptTest, OnlyAppStandsForTheProductsFolder)
{
    // Both places are replaced, the one at the start and the one after the semicolon, and the text
    // around them is kept.
    EXPECT_EQ(ExpandAppFolder("{app}\\data;{app}", "D:\\My Tool"), "D:\\My Tool\\data;D:\\My Tool");
    EXPECT_EQ(ExpandAppFolder("{APP} {other}", "D:\\X"), "{APP} {other}") << "only {app}, as written";
}

}  // namespace
}  // namespace zelph
