// Evaluates the polkit rule the package ships and the client writes, as polkitd would: the file run once
// with a `polkit` object, then each added function asked about an action and a subject. A table of every
// combination: member or not, local or remote, active or not, for the four resolve1 actions the core's
// resolvectl calls need and for actions it must not touch.
//   node rule_test.js RULES_FILE GROUP
"use strict";
const fs = require("fs");
const vm = require("vm");

const [rulesFile, group] = process.argv.slice(2);
if (!rulesFile || !group) {
  console.error("usage: node rule_test.js RULES_FILE GROUP");
  process.exit(2);
}

// polkit's Result values (polkit(8)).
const Result = {
  NO: "no",
  YES: "yes",
  AUTH_SELF: "auth_self",
  AUTH_SELF_KEEP: "auth_self_keep",
  AUTH_ADMIN: "auth_admin",
  AUTH_ADMIN_KEEP: "auth_admin_keep",
  NOT_HANDLED: null,
};
const rules = [];
const adminRules = [];
const polkit = {
  Result,
  addRule: (rule) => rules.push(rule),
  addAdminRule: (rule) => adminRules.push(rule),
  log: () => {},
  spawn: () => {
    throw new Error("the rule ran a program");
  },
};
vm.runInNewContext(fs.readFileSync(rulesFile, "utf8"), { polkit }, { filename: rulesFile });

let passed = 0;
let failed = 0;
function check(what, ok, detail) {
  if (ok) {
    passed++;
  } else {
    failed++;
    console.log(`FAIL: ${what}${detail ? ": " + detail : ""}`);
  }
}

check("the file adds exactly one rule", rules.length === 1, `${rules.length} rules`);
check("the file adds no administrator rule", adminRules.length === 0, `${adminRules.length}`);

const granted = [
  "org.freedesktop.resolve1.set-dns-servers",
  "org.freedesktop.resolve1.set-domains",
  "org.freedesktop.resolve1.set-default-route",
  "org.freedesktop.resolve1.revert",
];
const untouched = [
  "org.freedesktop.resolve1.set-dnssec",
  "org.freedesktop.resolve1.set-llmnr",
  "org.freedesktop.resolve1.register-service",
  "org.freedesktop.network1.set-dns-servers",
  "org.freedesktop.login1.reboot",
  "org.freedesktop.policykit.exec",
];

function subject(member, local, active) {
  const groups = member ? ["alice", group] : ["alice", group + "s", "users"];
  return {
    pid: 4242,
    user: "alice",
    groups,
    seat: local ? "seat0" : "",
    session: "2",
    local,
    active,
    isInGroup: (name) => groups.indexOf(name) >= 0,
    isInNetGroup: () => false,
    toString: () => "[Subject alice]",
  };
}

function action(id) {
  return { id, lookup: () => undefined, toString: () => `[Action ${id}]` };
}

const rule = rules[0] || (() => undefined);
for (const id of granted.concat(untouched)) {
  for (const member of [true, false]) {
    for (const local of [true, false]) {
      for (const active of [true, false]) {
        const expected = granted.includes(id) && member && local && active ? Result.YES : undefined;
        let answer;
        try {
          answer = rule(action(id), subject(member, local, active));
        } catch (error) {
          answer = `threw ${error}`;
        }
        // Anything but YES must be no answer at all, so that the other rules decide.
        const what = `${id}, ${member ? "member" : "not a member"}, ${local ? "local" : "remote"}, ` +
          `${active ? "active" : "inactive"}`;
        check(what, answer === expected, `answered ${JSON.stringify(answer)}, expected ${JSON.stringify(expected)}`);
      }
    }
  }
}

console.log(`polkit rule: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
