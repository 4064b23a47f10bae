#pragma once
// The weights of the tactical AI's fight evaluation: how much one unit threatens another, and how
// much a target's type counts.
class Entity;

// max(4, 120 / (1 + e^(1 - n / 10))), n the attacker's net attack against the target.
float AttackWeight(Entity* attacker, Entity* target);
// The target's weight by type id. A transporter's factor is drawn anew at every call
// (korv::rand), as it depends on how full it may be.
float TypeFactor(const Entity* target);
