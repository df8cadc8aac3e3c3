#!/usr/bin/env python3
"""The two builders from one table: MakeMedium.exe under Wine and makemedium, the native one
installed under a prefix as a vendor installs it. For every product both write the same files,
byte for byte and stamp for stamp (medium, one-file setup, winget manifest); a native build with
the clock an hour on writes them again unchanged; the native one-file setup installs under Wine;
and every refusal is said alike by both, with nothing written.
Usage: builders_test.py <build folder>"""
import os
import pathlib
import random
import shutil
import subprocess
import sys
import unittest

BUILD = pathlib.Path(sys.argv[1]).resolve()
SOURCE = pathlib.Path(__file__).resolve().parents[1]
WINE_ROOT = BUILD / "wine"
WORK = WINE_ROOT / "tests" / "builders_test"
PREFIX = WORK / "prefix"
NATIVE = BUILD / "native" / "prefix" / "bin" / "makemedium"
# MakeMedium.exe beside the very Setup.exe makemedium takes (the bytes: each puts it on the medium
# with the medium's one stamp, whatever the file's own).
WINDOWS = WORK / "windows-builder" / "MakeMedium.exe"
DEMO = BUILD / "tools" / "Demo.exe"
# A fixed moment for the product's files, so that failures read the same every run.
JUNE_2024 = 1717747749


def winpath(path):
    return "Z:" + str(path).replace("/", "\\")


class Path:
    """A path among the arguments, written as each builder's system writes it."""

    def __init__(self, path, switch=""):
        self.path, self.switch = pathlib.Path(path), switch

    def For(self, windows):
        return self.switch + (winpath(self.path) if windows else str(self.path))


def run(command, env=None, timeout=600):
    done = subprocess.run(command, capture_output=True, env=env, timeout=timeout)
    return done.returncode, (done.stdout + done.stderr).decode("utf-8", "replace")


def wine_environment():
    return dict(os.environ, ZELPH_WINE_ROOT=str(WINE_ROOT), WINEPREFIX=str(PREFIX))


def wine(program, arguments, extra=None):
    env = wine_environment()
    env.update(extra or {})
    script = f'source "{SOURCE}/tools/wine/wine-env"; export WINEPREFIX="{PREFIX}"; wine_quiet "$@"'
    return run(["bash", "-c", script, "wine", str(program)] + arguments, env)


class Builder:
    def __init__(self, name, key, windows):
        self.name, self.key, self.windows = name, key, windows

    def Build(self, arguments, extra_env=None, clock=None):
        words = [a.For(self.windows) if isinstance(a, Path) else a for a in arguments]
        if self.windows:
            return wine(WINDOWS, words, extra_env)
        env = dict(os.environ)
        env.pop("SOURCE_DATE_EPOCH", None)
        env.update(extra_env or {})
        command = [str(NATIVE)] + words
        if clock:
            # The clock only: the files keep the stamps they have.
            command = ["faketime", "-f", clock] + command
            env["NO_FAKE_STAT"] = "1"
        return run(command, env)

    def Said(self, output):
        """The output with each system's spelling of paths and of the program made one."""
        # Wine's own complaints are not the program's words.
        lines = [line for line in output.replace("\r\n", "\n").split("\n") if not line.startswith("wine")]
        said = "\n".join(lines).replace(winpath(WORK), str(WORK))
        said = said.replace("MakeMedium.exe", "makemedium") if self.windows else said
        return said.replace("\\", "/")


BUILDERS = [Builder("MakeMedium.exe", "windows", True), Builder("makemedium", "native", False)]


def write(path, data, stamp=JUNE_2024):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))
    os.utime(path, (stamp, stamp))


def files_of(root):
    """Every file under `root` (or `root` itself) with its bytes and stamp, by relative path."""
    root = pathlib.Path(root)
    found = [root] if root.is_file() else sorted(p for p in root.rglob("*"))
    return {str(p.relative_to(root.parent)): (p.is_dir(), p.read_bytes() if p.is_file() else b"",
                                              p.stat().st_mtime_ns if p.is_file() else 0)
            for p in found}


def sample_product(folder):
    shutil.copytree(BUILD / "product" / "Zelph Demo", folder / "Zelph Demo", copy_function=shutil.copy2)
    return folder / "Zelph Demo"


# Every character Windows takes in a name that a shell would not trip on, and names in scripts.
ALLOWED = " !#$%&'()+,;=@[]^_`{}~-."


def generated_product(folder):
    product = folder / "Généré Tool"
    write(product / "bin" / "App Main.exe", DEMO.read_bytes())
    write(product / "bin" / f"every{ALLOWED}char.txt", "all of them\r\n")
    write(product / "Docs" / "Résumé 日本語.txt", "café\r\n")
    write(product / "Docs" / "Ελληνικά" / "old.txt", "old", stamp=946684800)
    write(product / "Docs" / "empty.dat", b"")
    rng = random.Random(29)
    write(product / "data" / "noise.bin", bytes(rng.getrandbits(8) for _ in range(300000)))
    write(product / "License.txt", "Use it well.\r\n")
    write(product / "License.de.txt", "Gut benutzen.\r\n")
    (product / "Empty Folder" / "Nested Empty").mkdir(parents=True)
    write(folder / "Setup.inf", "\ufeff[Shortcuts]\r\nRésumé=\"Docs\\Résumé 日本語.txt\"\r\n[Path]\r\nAdd=bin\r\n"
          "[FileTypes]\r\n.gen=Généré Document|bin\\App Main.exe\r\n[Registry]\r\nHome={app}\r\n")
    return product


def plain_named_product(folder):
    product = folder / "plain"
    write(product / "Tool.exe", DEMO.read_bytes())
    return product


# The products both builders write, and the switches they are given; logo-less ones get the
# plain logo drawn with their name.
PRODUCTS = [
    ("Sample", sample_product, lambda p: [Path(p / "Docs" / "License.txt", "/LICENSE="),
                                          Path(SOURCE / "examples" / "Logo.bmp", "/LOGO=")], {}),
    ("Generated", generated_product, lambda p: ["/PROGRAM=bin\\App Main.exe", "/NAME=Généré Tool 日本語",
                                                Path(p.parent / "Setup.inf", "/SETUP=")],
     {"SOURCE_DATE_EPOCH": "1700000000"}),
    ("RightToLeftNameWithMarks", plain_named_product,
     lambda p: ["/NAME=مرحبا שלום Ze\u0301lph Ca\u0300fe\u0301 Deluxe Professional Edition of the Year 2026"], {}),
]


def outputs(folder):
    return [Path(folder / "medium"), Path(folder / "Setup one.exe", "/ONEFILE="),
            Path(folder / "winget", "/WINGET="), "/ID=Zelph.Test", "/URL=https://downloads.zelph.test/Setup.exe",
            "/QUIET"]


class BuildersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for program in (NATIVE, BUILD / "MakeMedium.exe", DEMO):
            if not program.exists():
                raise unittest.SkipTest(f"{program} is not built")
        run(["wineserver", "-k"], wine_environment())
        shutil.rmtree(WORK, ignore_errors=True)
        WINDOWS.parent.mkdir(parents=True)
        shutil.copy2(BUILD / "MakeMedium.exe", WINDOWS)
        shutil.copyfile(NATIVE.parent.parent / "share" / "zelph" / "Setup.exe", WINDOWS.parent / "Setup.exe")
        script = f'source "{SOURCE}/tools/wine/wine-env"; copy_base_prefix "{PREFIX}"'
        code, said = run(["bash", "-c", script], wine_environment())
        if code != 0:
            raise RuntimeError("cannot make a Wine prefix: " + said)

    def fresh(self, name):
        folder = WORK / name
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        return folder

    def build_all(self, name, make, switches, env):
        source = self.fresh(name + "-src")
        product = make(source)
        written = {}
        for builder in BUILDERS:
            out = self.fresh(name + "-" + builder.key)
            code, said = builder.Build([Path(product), *outputs(out)[:1], *switches(product), *outputs(out)[1:]], env)
            self.assertEqual(code, 0, f"{builder.name}: {said}")
            written[builder.name] = {k: v for part in ("medium", "Setup one.exe", "winget")
                                     for k, v in files_of(out / part).items()}
        return product, written

    def test_both_builders_write_the_same_files(self):
        for name, make, switches, env in PRODUCTS:
            with self.subTest(product=name):
                _, written = self.build_all(name, make, switches, env)
                windows, native = written["MakeMedium.exe"], written["makemedium"]
                self.assertEqual(sorted(windows), sorted(native))
                for path in windows:
                    self.assertEqual(windows[path][1], native[path][1], f"{path}: bytes differ")
                    self.assertEqual(windows[path][2], native[path][2], f"{path}: stamps differ")
                self.assertIn("medium/Logo.bmp", native)
                self.assertEqual("medium/Setup.inf" in native, name == "Generated", "the vendor's Setup.inf, and only that")
                self.assertEqual(native["medium/Setup.exe"][2], native["medium/Folders.inf"][2],
                                 "Setup.exe has the medium's one stamp")

    def test_a_native_build_with_the_clock_an_hour_on_writes_the_same(self):
        source = self.fresh("clock-src")
        product = sample_product(source)
        builder = BUILDERS[1]
        seen = []
        for clock in (None, "+1h"):
            out = self.fresh("clock-" + (clock or "now"))
            code, said = builder.Build([Path(product), *outputs(out)], clock=clock)
            self.assertEqual(code, 0, said)
            seen.append({k: v for part in ("medium", "Setup one.exe", "winget") for k, v in files_of(out / part).items()})
        self.assertEqual(sorted(seen[0]), sorted(seen[1]))
        for path, (_, data, stamp) in seen[0].items():
            self.assertEqual(data, seen[1][path][1], f"{path}: bytes differ")
            self.assertEqual(stamp, seen[1][path][2], f"{path}: stamps differ")

    def test_a_fast_build_is_the_same_from_both_builders_and_a_setup_that_checks_intact(self):
        def fast(p):
            return ["/FAST"]
        _, written = self.build_all("fast", sample_product, fast, {})
        windows, native = written["MakeMedium.exe"], written["makemedium"]
        self.assertEqual(windows["Setup one.exe"][1], native["Setup one.exe"][1], "the same bytes from both")
        _, default = self.build_all("default", sample_product, lambda p: [], {})
        self.assertNotEqual(default["makemedium"]["Setup one.exe"][1], native["Setup one.exe"][1], "another compression")
        code, said = wine(WORK / "fast-native" / "Setup one.exe", ["/CHECK"])
        self.assertEqual(code, 0, said)
        self.assertIn("compressed bytes, intact", said)

    def test_the_native_one_file_setup_installs_under_wine(self):
        product, _ = self.build_all("install", generated_product,
                                    lambda p: ["/PROGRAM=bin\\App Main.exe", "/NAME=Généré Tool"], {})
        installed = WORK / "installed"
        setup = WORK / "install-native" / "Setup one.exe"
        code, said = wine(setup, ["/VERYSILENT", "/SUPPRESSMSGBOXES", "/DIR=" + winpath(installed)])
        self.assertEqual(code, 0, said)
        expected = {p.relative_to(product): p for p in product.rglob("*")}
        got = {p.relative_to(installed): p for p in installed.rglob("*")
               if p.name not in ("Unset.exe", "Install Record.txt")}
        self.assertEqual(sorted(expected), sorted(got))
        for relative, original in expected.items():
            if original.is_file():
                self.assertEqual(got[relative].read_bytes(), original.read_bytes(), str(relative))
                # Setup.exe carries stamps to the even second.
                self.assertEqual(int(got[relative].stat().st_mtime) // 2, int(original.stat().st_mtime) // 2,
                                 str(relative))
        key = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Généré Tool"
        exported = WORK / "uninstall.reg"
        code, said = wine("reg", ["export", key, winpath(exported), "/y"])
        self.assertEqual(code, 0, said)
        self.assertIn('"DisplayName"="Généré Tool"', exported.read_bytes().decode("utf-16"))


def refusal_product(folder):
    product = folder / "Café Tool"
    write(product / "Demo.exe", DEMO.read_bytes())
    write(product / "License.txt", "Use it well.\r\n")
    write(product / "bin" / "helper dll.dll", "h" * 3000)
    write(product / "Docs" / "Old Notes" / "1999.txt", "old")
    (product / "Empty Folder").mkdir()
    return product


def fresh_refusal_product(name):
    """An empty work folder of that name with the small product in it."""
    folder = WORK / name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder, refusal_product(folder)


class Whole:
    """Arguments given whole, in place of the product folder, the medium folder and the rest."""

    def __init__(self, of):
        self.of = of


# name, how the product is changed, the arguments after the product and medium folders (a list,
# or a function of the work folder and the product; Whole: all of them), the environment, the
# exit code, what is said.
REFUSALS = [
    ("NoSuchProductFolder", None, Whole(lambda f, p: [Path(f / "Nothing"), Path(f / "medium")]), {}, 1,
     "The product folder {f}/Nothing does not exist"),
    ("EmptyProductFolder", lambda f, p: (f / "Empty").mkdir(), Whole(lambda f, p: [Path(f / "Empty"), Path(f / "medium")]),
     {}, 1, "holds no file to install"),
    ("MediumInsideTheProduct", None, Whole(lambda f, p: [Path(p), Path(p / "medium")]), {}, 1, "lies in the product folder"),
    ("TwoPrograms", lambda f, p: write(p / "Other.exe", "x"), [], {}, 1,
     "More than one program at the product folder's top"),
    ("NoProgram", lambda f, p: (p / "Demo.exe").unlink(), [], {}, 1, "No program at the product folder's top"),
    ("ProgramNotInTheProduct", None, ["/PROGRAM=bin\\Missing.exe"], {}, 1,
     "The program bin/Missing.exe is not in the product folder"),
    ("ForbiddenName", None, ["/NAME=Café|Tool"], {}, 1, "has a character Windows forbids in names"),
    ("NameWithABackslash", None, ["/NAME=Vendor\\Tool"], {}, 1, "holds a \"/\" or \"/\""),
    ("PathTooLongOnceInstalled", None, ["/NAME=" + "n" * 240], {}, 1,
     "characters long, more than the 242 that fit in the system's longest path once installed"),
    ("NameEndingWithASpace", None, ["/NAME=Zelph Demo "], {}, 1, "ends with a dot or a space, which Windows drops"),
    ("NameEndingWithADot", None, ["/NAME=Zelph Demo."], {}, 1, "ends with a dot or a space, which Windows drops"),
    ("DeviceName", None, ["/NAME=con"], {}, 1, "is a device name Windows reserves"),
    ("NameTooLong", None, ["/NAME=" + "n" * 300], {}, 1, "is longer than the 255 characters Windows takes in a name"),
    ("LogoNotABitmap", lambda f, p: write(f / "logo.bmp", "This is a text file, not a bitmap."),
     lambda f, p: [Path(f / "logo.bmp", "/LOGO=")], {}, 1, "The logo {f}/logo.bmp: Bitmap image is not valid"),
    ("LogoOfAnotherKind", lambda f, p: write(f / "logo.png", "x"), lambda f, p: [Path(f / "logo.png", "/LOGO=")], {}, 1,
     "Unknown picture file extension (.png)"),
    ("LicenceThatCannotBeRead", None, lambda f, p: [Path(f / "missing.txt", "/LICENSE=")], {}, 3,
     "Error: Cannot open file {f}/missing.txt"),
    ("UnknownSwitch", None, ["/BOGUS"], {}, 1, "Unknown switch: /BOGUS"),
    ("UnknownSwitchWithADash", None, ["--bogus=1"], {}, 1, "Unknown switch: --bogus=1"),
    ("OneFolderOnly", None, Whole(lambda f, p: [Path(p)]), {}, 1, "Name the product folder and the medium folder"),
    ("WingetWithoutOneFile", None, lambda f, p: [Path(f / "winget", "/WINGET="), "/ID=A.B", "/URL=https://x.test/s.exe"],
     {}, 1, "give /ONEFILE= with /WINGET="),
    ("SourceDateEpochNotATime", None, [], {"SOURCE_DATE_EPOCH": "yesterday"}, 1,
     "SOURCE_DATE_EPOCH must be a time from 1980 to 2107, in seconds since 1970: yesterday"),
    ("SourceDateEpochBefore1980", None, [], {"SOURCE_DATE_EPOCH": "315532799"}, 1,
     "SOURCE_DATE_EPOCH must be a time from 1980 to 2107"),
    ("FastWithoutOneFile", None, ["/FAST"], {}, 1, "/FAST compresses the one-file setup: give /ONEFILE= with /FAST"),
    ("SignWithoutTheFile", None, ["/SIGN=signtool sign /a"], {}, 1, "/SIGN= names the file to sign with %1"),
    ("SetupFileProgramNotInTheProduct", lambda f, p: write(f / "Setup.inf", "[Shortcuts]\r\nNotes=Tools\\Notes.exe /new\r\n"),
     lambda f, p: [Path(f / "Setup.inf", "/SETUP=")], {}, 1,
     "The setup file {f}/Setup.inf:\n  Setup.inf row 2 (Notes=Tools/Notes.exe /new) names Tools/Notes.exe, which is not a file of the product"),
    ("SetupFileFolderOutsideTheProduct", lambda f, p: write(f / "Setup.inf", "[Path]\r\nAdd=..\\Shared\r\n"),
     lambda f, p: [Path(f / "Setup.inf", "--setup=")], {}, 1,
     "Setup.inf row 2 (Add=../Shared) names ../Shared, which is not a folder of the product"),
    ("SetupFileNamesAValueTwice", lambda f, p: write(f / "Setup.inf", "[Registry]\r\nDir={app}\r\ndir=x\r\n[Bogus]\r\n"),
     lambda f, p: [Path(f / "Setup.inf", "/SETUP=")], {}, 1,
     "  Setup.inf row 3 (dir=x) names dir a second time\n  Setup.inf row 4 ([Bogus]) starts [Bogus], a section Setup does not know"),
    ("SetupFileThatCannotBeRead", None, lambda f, p: [Path(f / "missing.inf", "/SETUP=")], {}, 3,
     "Error: Cannot open file {f}/missing.inf"),
    ("VersionWingetCannotCompare", None, ["/VERSION=3.1.4-beta"], {}, 1,
     "Setup.inf row 2 (Version=3.1.4-beta) names 3.1.4-beta, which is not a version winget compares: "
     "one to four numbers joined by dots, such as 3.1.4"),
    ("VersionGivenTwice", lambda f, p: write(f / "Setup.inf", "[Product]\r\nVersion=1.0\r\n"),
     lambda f, p: [Path(f / "Setup.inf", "/SETUP="), "/VERSION=2.0"], {}, 1,
     "Setup.inf row 4 (Version=2.0) names Version a second time"),
    ("MediumBelowAFile", lambda f, p: write(f / "a file", "x"),
     Whole(lambda f, p: [Path(p), Path(f / "a file" / "medium")]), {}, 3, "Error: {f}/a file is a file where a folder must be"),
]


class ArgumentsTest(unittest.TestCase):
    setUpClass = BuildersTest.setUpClass

    def test_help_prints_the_usage_and_succeeds(self):
        for builder in BUILDERS:
            for word in ("/?", "-?", "/HELP", "--help"):
                with self.subTest(builder=builder.name, word=word):
                    code, said = builder.Build([word])
                    self.assertEqual(code, 0, said)
                    self.assertIn("Usage: ", said)
                    self.assertNotIn("Unknown switch", said)

    def test_the_outputs_parent_folders_are_made(self):
        for builder in BUILDERS:
            with self.subTest(builder=builder.name):
                folder, product = fresh_refusal_product("parents-" + builder.key)
                out = folder / "out"
                code, said = builder.Build([Path(product), Path(out / "medium"), Path(out / "setup" / "Setup.exe", "/ONEFILE="),
                                            Path(out / "manifests" / "winget", "/WINGET="), "/ID=Zelph.Test",
                                            "/URL=https://downloads.zelph.test/Setup.exe"])
                self.assertEqual(code, 0, said)
                for written in ("medium/Setup.exe", "setup/Setup.exe", "manifests/winget/Zelph.Test.yaml"):
                    self.assertTrue((out / written).is_file(), f"{written}: {said}")


SIGNER = BUILD / "tests" / "unix_signer.exe"
SIGNING_TIME = "1700000000"  # a fixed signing time: the signature, and so the setup, the same each build


def signing_keys(folder):
    folder.mkdir(parents=True, exist_ok=True)
    cert, key = folder / "cert.pem", folder / "key.pem"
    if not cert.exists():
        code, said = run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out", str(cert),
                          "-days", "2", "-subj", "/CN=Zelph Test Signer"])
        assert code == 0, said
    return cert, key


def sign_switch(builder, cert, key, failing=False):
    """The vendor's /SIGN= as each builder's system writes it: osslsigncode itself natively; from
    Wine, through the program that runs it there."""
    if builder.windows:
        return f'/SIGN="{winpath(SIGNER)}" "{cert}" "{key if not failing else key.parent / "none.pem"}" {SIGNING_TIME} %1'
    if failing:
        return f"/SIGN=osslsigncode sign -certs {cert} -key {key.parent / 'none.pem'} -in %1 -out %1.signed"
    return (f"/SIGN=osslsigncode sign -certs {cert} -key {key} -n Zelph -time {SIGNING_TIME} -in %1 -out %1.signed "
            "&& mv %1.signed %1")


def verified(cert, path):
    code, said = run(["osslsigncode", "verify", "-CAfile", str(cert), "-in", str(path)])
    return code == 0 and "Signature verification: ok" in said, said


class SignTest(unittest.TestCase):
    setUpClass = BuildersTest.setUpClass

    def test_both_builders_sign_the_setups_and_the_uninstaller_and_the_manifest_names_the_signed_file(self):
        cert, key = signing_keys(WORK / "signing")
        written = {}
        for builder in BUILDERS:
            with self.subTest(builder=builder.name):
                folder, product = fresh_refusal_product("signed-" + builder.key)
                code, said = builder.Build([Path(product), *outputs(folder)[:1], sign_switch(builder, cert, key), *outputs(folder)[1:]],
                                           {"SOURCE_DATE_EPOCH": "1700000000"})
                self.assertEqual(code, 0, said)
                for setup in ("medium/Setup.exe", "Setup one.exe"):
                    ok, why = verified(cert, folder / setup)
                    self.assertTrue(ok, f"{setup}: {why}")
                manifest = (folder / "winget" / "Zelph.Test.installer.yaml").read_text(encoding="utf-8")
                digest = run(["sha256sum", str(folder / "Setup one.exe")])[1].split()[0].upper()
                self.assertIn("InstallerSha256: " + digest + "\n", manifest, "the manifest names the shipped, signed file")
                written[builder.name] = {k: v for part in ("medium", "Setup one.exe", "winget")
                                         for k, v in files_of(folder / part).items()}
        with self.subTest(said="alike"):
            self.assertEqual(written.get("MakeMedium.exe"), written.get("makemedium"), "the same bytes and stamps from both")
        for setup in ("Setup one.exe", "medium/Setup.exe"):
            with self.subTest(installed_from=setup):
                installed = WORK / "signed-installed"
                shutil.rmtree(installed, ignore_errors=True)
                script = (f'source "{SOURCE}/tools/wine/wine-env"; export WINEPREFIX="{PREFIX}"; cd "$1" && '
                          'wine_quiet "$2" /VERYSILENT /SUPPRESSMSGBOXES /CURRENTUSER /NODESKTOPICON /NOICONS "/DIR=$3"')
                code, said = run(["bash", "-c", script, "wine", str((WORK / "signed-native" / setup).parent),
                                  str(WORK / "signed-native" / setup), winpath(installed)], wine_environment())
                self.assertEqual(code, 0, said)
                ok, why = verified(cert, installed / "Unset.exe")
                self.assertTrue(ok, "the installed uninstaller carries the vendor's signature: " + why)
                self.assertEqual((installed / "Unset.exe").read_bytes(),
                                 (WORK / "signed-native" / "medium" / "Setup.exe").read_bytes())

    def test_a_signing_command_that_fails_puts_nothing_in_place(self):
        cert, key = signing_keys(WORK / "signing")
        for builder in BUILDERS:
            with self.subTest(builder=builder.name):
                folder, product = fresh_refusal_product("sign-fails-" + builder.key)
                code, said = builder.Build([Path(product), *outputs(folder)[:1], sign_switch(builder, cert, key, failing=True),
                                            *outputs(folder)[1:]])
                self.assertEqual(code, 4, said)
                self.assertIn("The signing command ended with exit code", said)
                self.assertIn("Nothing was put in place.", said)
                self.assertEqual(sorted(p.name for p in folder.iterdir()), ["Café Tool"], "no medium, no setup, no manifest")


def readme_release_step():
    """The README's CI step for a release, without its first line (the install of makemedium, which
    the build has done under its own prefix)."""
    text = (SOURCE / "README.md").read_text(encoding="utf-8")
    section = text[text.index("## Publishing a release"):]
    block = section[section.index("```sh\n") + 6:section.index("\n```", section.index("```sh"))]
    first, rest = block.split("\n", 1)
    assert first.startswith("make -C zelph install"), first
    return rest


class ReadmeReleaseTest(unittest.TestCase):
    setUpClass = BuildersTest.setUpClass

    def test_the_readmes_release_step_runs_as_written_from_an_empty_folder(self):
        folder = WORK / "readme-release"
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        shutil.copytree(BUILD / "product" / "Zelph Demo", folder / "product", copy_function=shutil.copy2)
        env = dict(os.environ, PATH=f"{NATIVE.parent}:{os.environ['PATH']}")
        env.pop("SOURCE_DATE_EPOCH", None)
        done = subprocess.run(["bash", "-euo", "pipefail", "-c", readme_release_step()], cwd=folder, env=env,
                              capture_output=True, timeout=600)
        said = (done.stdout + done.stderr).decode("utf-8", "replace")
        self.assertEqual(done.returncode, 0, said)
        self.assertIn("Signature verification: ok", said)
        ok, why = verified(folder / "cert.pem", folder / "out" / "medium" / "Setup.exe")
        self.assertTrue(ok, why)
        manifest = (folder / "out" / "winget" / "ExampleVendor.ExampleTool.installer.yaml").read_text(encoding="utf-8")
        digest = run(["sha256sum", str(folder / "out" / "ExampleToolSetup.exe")])[1].split()[0].upper()
        self.assertIn("InstallerSha256: " + digest + "\n", manifest)
        self.assertIn("PackageVersion: '3.1.4'\n", manifest)
        self.assertIn("  Publisher: 'Example Vendor'\n", manifest)


class VersionAndPublisherTest(unittest.TestCase):
    setUpClass = BuildersTest.setUpClass

    def test_they_stand_in_the_manifest_in_place_of_the_programs_own(self):
        said_by = {}
        for builder in BUILDERS:
            with self.subTest(builder=builder.name):
                folder, product = fresh_refusal_product("version-" + builder.key)
                code, said = builder.Build([Path(product), *outputs(folder)[:1], "/VERSION=3.1.4", "/PUBLISHER=Zelph Vendor Ltd.",
                                            *outputs(folder)[1:]])
                self.assertEqual(code, 0, said)
                installer = (folder / "winget" / "Zelph.Test.installer.yaml").read_text(encoding="utf-8")
                locale = (folder / "winget" / "Zelph.Test.locale.en-US.yaml").read_text(encoding="utf-8")
                self.assertIn("PackageVersion: '3.1.4'\n", installer)
                self.assertIn("  DisplayVersion: '3.1.4'\n", installer)
                self.assertIn("  Publisher: 'Zelph Vendor Ltd.'\n", installer)
                self.assertIn("Publisher: 'Zelph Vendor Ltd.'\n", locale)
                self.assertIn(b"[Product]\r\nVersion=3.1.4\r\nPublisher=Zelph Vendor Ltd.\r\n",
                              (folder / "medium" / "Setup.inf").read_bytes())
                said_by[builder.name] = (installer, locale)
        self.assertEqual(said_by.get("MakeMedium.exe"), said_by.get("makemedium"))


class RefusalsTest(unittest.TestCase):
    setUpClass = BuildersTest.setUpClass

    def test_each_refusal_is_said_alike_by_both_builders_and_nothing_is_written(self):
        for name, change, arguments, env, exit_code, expected in REFUSALS:
            said_by = {}
            for builder in BUILDERS:
                with self.subTest(refusal=name, builder=builder.name):
                    folder, product = fresh_refusal_product("refusal-" + builder.key)
                    if change:
                        change(folder, product)
                    if isinstance(arguments, Whole):
                        words = arguments.of(folder, product)
                    else:
                        extra = arguments(folder, product) if callable(arguments) else arguments
                        words = [Path(product), Path(folder / "medium"), *extra]
                    code, said = builder.Build(words, env)
                    said = builder.Said(said).replace(str(folder), "{f}")
                    self.assertEqual(code, exit_code, said)
                    self.assertIn(expected, said)
                    for written in ("medium", "medium.zelph-new", "winget", "Café Tool/medium"):
                        self.assertFalse((folder / written).exists(), f"{written} was written")
                    said_by[builder.name] = said
            with self.subTest(refusal=name, said="alike"):
                self.assertEqual(said_by.get("MakeMedium.exe"), said_by.get("makemedium"))


class ForeignNamesTest(unittest.TestCase):
    """Names a Linux folder can hold and a Windows one cannot: only makemedium meets them."""

    def test_names_windows_could_not_keep_are_refused(self):
        cases = [("CaseTwins", ["Demo.exe", "Docs/Read.txt", "Docs/READ.txt"], "differ only in case"),
                 ("FolderCaseTwins", ["Demo.exe", "docs/a.txt", "Docs/b.txt"], "differ only in case"),
                 ("Backslash", ["Demo.exe", "Docs/a\\b.txt"], "holds a \"\\\" or \"/\"")]
        for name, files, expected in cases:
            with self.subTest(case=name):
                folder = WORK / ("foreign-" + name)
                shutil.rmtree(folder, ignore_errors=True)
                for file in files:
                    write(folder / "product" / file, "x")
                code, said = BUILDERS[1].Build([Path(folder / "product"), Path(folder / "medium")])
                self.assertEqual(code, 1, said)
                self.assertIn(expected, said)
                self.assertFalse((folder / "medium").exists())
                self.assertFalse((folder / "medium.zelph-new").exists())


class LinkedWorkingFolderTest(unittest.TestCase):
    """A link standing where makemedium keeps its working folder is removed itself, never
    followed: what it leads to stays whole."""

    def test_a_linked_working_folder_leaves_its_target_whole(self):
        folder = WORK / "linked-working"
        shutil.rmtree(folder, ignore_errors=True)
        product = sample_product(folder / "src")
        victim = folder / "victim"
        write(victim / "keep.txt", "somebody else's")
        write(victim / "sub" / "keep.txt", "somebody else's too")
        before = files_of(victim)
        os.symlink(victim, folder / "medium.zelph-new")
        code, said = BUILDERS[1].Build([Path(product), Path(folder / "medium")])
        self.assertEqual(code, 0, said)
        self.assertEqual(files_of(victim), before)
        self.assertTrue((folder / "medium" / "Setup.exe").exists())
        self.assertFalse(os.path.lexists(folder / "medium.zelph-new"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
