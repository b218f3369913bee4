// The settings file: read afresh on every call, created or completed only where it must be.
#include <gtest/gtest.h>

#include "RecordingView.h"
#include "TempFolder.h"
#include "monitor/Settings.h"
#include "monitor/TFrmPrincipal.h"

namespace lmv {
namespace {

// Each test gets a fresh folder and form; ini is a bare file name, joined as app.Folder() + ini,
// because Folder() ends with a separator.
class SettingsTest : public testing::Test {
protected:
    test::TempFolder app;
    test::RecordingView view;
    TFrmPrincipal form{view};
    const std::string ini = "lumetraMonitorVelos.ini";
    void Put(const std::string& text) { app.Write(ini, text); }
};

// With no file, the mail read changes no field and creates nothing, unlike ObterParametroPDF in
// the next test.
TEST_F(SettingsTest, NoFileWhenTheReportFallsDue) {
    form.it_sHost = "kept";
    form.CarregarConfiguracaoEmail(app.Folder());
    EXPECT_EQ(form.it_sHost, "kept");
    EXPECT_FALSE(app.Exists(ini));
}

TEST_F(SettingsTest, NoFileWhenTheConverterStartsCreatesItWithTheDefaults) {
    EXPECT_EQ(form.ObterParametroPDF(app.Folder()),
              "-epp -epc -pfs9 -pps7 -prm20 -ptm20 -pbm20 -plm100");
    // The defaults are written with CRLF line ends, in a TXT2PDF section.
    EXPECT_EQ(app.Read(ini),
              "[TXT2PDF]\r\nparametroPDF=-epp -epc -pfs9 -pps7 -prm20 -ptm20 -pbm20 -plm100\r\n");
}

// The keys the monitor adds itself leave the settings incomplete, which is no error: the
// following reads find an empty Port and give port 0 (no report), whatever it was before.
TEST_F(SettingsTest, FileWithOnlyTheConverterSectionIsCompletedAndReadsAsIncomplete) {
    // A file holding only the converter section gets the mail section appended, with all five keys
    // empty.
    Put("[TXT2PDF]\r\nparametroPDF=-pfs10\r\n");
    form.CarregarConfiguracaoEmail(app.Folder());
    EXPECT_EQ(app.Read(ini),
              "[TXT2PDF]\r\nparametroPDF=-pfs10\r\n[EmailAutomatico]\r\nHost=\r\nPort=\r\n"
              "Username=\r\nPassword=\r\nDestinatario=\r\n");
    EXPECT_EQ(form.it_sPort, 0);
    form.it_sPort = 587;
    EXPECT_NO_THROW(form.CarregarConfiguracaoEmail(app.Folder()));
    EXPECT_EQ(form.it_sPort, 0);
    // A Port of only spaces also reads as 0 without raising, unlike "58x" below.
    Put("[EmailAutomatico]\r\nHost=h\r\nPort=   \r\nUsername=u\r\n");
    EXPECT_NO_THROW(form.CarregarConfiguracaoEmail(app.Folder()));
    EXPECT_EQ(form.it_sPort, 0);
    EXPECT_EQ(form.it_sUsername, "u");
}

// Unlike a missing file, a file that lacks the converter section is left untouched and yields
// empty options.
TEST_F(SettingsTest, FileWithOnlyTheMailSectionGivesNoConverterOptions) {
    Put("[EmailAutomatico]\r\nHost=h\r\n");
    EXPECT_EQ(form.ObterParametroPDF(app.Folder()), "");
    EXPECT_EQ(app.Read(ini), "[EmailAutomatico]\r\nHost=h\r\n");
}

TEST_F(SettingsTest, ReadsTheFiveKeysAndChangesOnEveryCall) {
    // The section name is lower case and "host = " has spaces around '='; both still match, and
    // the space inside the password value is kept.
    Put("[emailautomatico]\r\nhost = "
        "smtp.exemplo.com.br\r\nPort=587\r\nUsername=relatorio@exemplo.com.br\r\n"
        "Password=s3 cr3t\r\nDestinatario=gerente@exemplo.com.br\r\n");
    form.CarregarConfiguracaoEmail(app.Folder());
    EXPECT_EQ(form.it_sHost, "smtp.exemplo.com.br");
    EXPECT_EQ(form.it_sPort, 587);
    EXPECT_EQ(form.it_sUsername, "relatorio@exemplo.com.br");
    EXPECT_EQ(form.it_sPassword, "s3 cr3t");
    EXPECT_EQ(form.it_sDestinatario, "gerente@exemplo.com.br");
    // Keys absent from the new text read as empty rather than keeping the previous values, because
    // the file is read again on every call.
    Put("[EmailAutomatico]\r\nHost=other\r\nPort=25\r\n");
    form.CarregarConfiguracaoEmail(app.Folder());
    EXPECT_EQ(form.it_sHost, "other");
    EXPECT_EQ(form.it_sPort, 25);
    EXPECT_EQ(form.it_sUsername, "");
}

// Keys are applied in file order: Host is stored before Port fails, and Username, which comes
// after it, keeps its old value.
TEST_F(SettingsTest, BadPortStoresHostThenRaisesKeepingTheRest) {
    form.it_sPort = 25;
    form.it_sUsername = "old";
    Put("[EmailAutomatico]\r\nHost=new\r\nPort=58x\r\nUsername=u\r\n");
    try {
        form.CarregarConfiguracaoEmail(app.Folder());
        FAIL() << "a Port that is not a number must raise";
    } catch (const ConvertError& e) {
        // The conversion's own text, then where the value lies.
        EXPECT_EQ(std::string(e.what()),
                  "'58x' is not a valid integer value\n\nArquivo: " + app.Folder() + ini +
                      "\nSeção: [EmailAutomatico]\nChave: Port");
    }
    EXPECT_EQ(form.it_sHost, "new");
    EXPECT_EQ(form.it_sPort, 25);
    EXPECT_EQ(form.it_sUsername, "old");
}

// A section header with no keys is completed exactly as a missing section is.
TEST_F(SettingsTest, EmptySectionHeaderCountsAsMissing) {
    Put("[EmailAutomatico]\r\n");
    form.CarregarConfiguracaoEmail(app.Folder());
    EXPECT_EQ(app.Read(ini),
              "[EmailAutomatico]\r\nHost=\r\nPort=\r\nUsername=\r\nPassword=\r\nDestinatario=\r\n");
}

TEST_F(SettingsTest, RefusedWriteRaisesAnErrorNamingTheFile) {
    // Nothing can be created under /proc, so the write of the defaults fails.
    const std::string folder = "/proc/no-such-folder/";
    try {
        form.ObterParametroPDF(folder);
        FAIL();
    } catch (const WriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + folder + ini +
                                             "\n\nArquivo: " + folder + ini +
                                             "\nSeção: [TXT2PDF]\nChave: parametroPDF");
    }
}

// Leading spaces pass but trailing ones do not; '$' and "0x" mark hex, so "$1F" gives 31. The
// range is signed 32-bit, so 2147483647 passes and 2147483648 raises.
TEST(StrToInt, AcceptsWhatTheDesktopConversionAccepts) {
    const std::pair<const char*, int> good[] = {{"587", 587}, {"  25", 25},
                                                {"-1", -1},   {"$1F", 31},
                                                {"0x10", 16}, {"2147483647", 2147483647}};
    for (auto [text, value] : good) EXPECT_EQ(StrToInt(text), value) << text;
    for (const char* bad : {"", " ", "58x", "25 ", "2147483648", "abc", "-"})
        EXPECT_THROW(StrToInt(bad), ConvertError) << bad;
}

}  // namespace
}  // namespace lmv
