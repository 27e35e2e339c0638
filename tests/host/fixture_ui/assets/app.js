window.fixtureScriptRan = true;
